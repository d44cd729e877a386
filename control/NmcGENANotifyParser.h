#ifndef NMC_CONTROL_GENA_NOTIFY_PARSER_H
#define NMC_CONTROL_GENA_NOTIFY_PARSER_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "foundation/NmcElementHolder.h"
#include "NmcOpStatus.h"
#include "control/NmcGENATables.h"
#include "foundation/NmcDocumentParse.h"
#include "foundation/XMLRootElementBuilder.h"

// The namespace of a GENA property set.
extern const wchar_t* const kNmcGENAEventNamespace;

// One property of a property set: the variable's element name and its text.
struct NmcGENAProperty {
    NmcElementField<std::wstring> m_name;
    NmcElementField<std::wstring> m_value;
};

typedef NmcElementList<NmcGENAProperty> NmcGENAPropertyList;

// The model of one NOTIFY body: its properties in document order.
class NmcGENANotify {
public:
    NmcGENANotify();
    virtual ~NmcGENANotify();

    const boost::shared_ptr<NmcGENAPropertyList>& GetContent() const { return m_content; }
    unsigned int GetPropertyCount() const;
    // 1 with the last name and value of the property at the index when both were
    // set; 0 otherwise.
    int GetProperty(unsigned int index, std::wstring* name, std::wstring* value) const;

private:
    boost::shared_ptr<NmcGENAPropertyList> m_content;
};

// Reads <e:propertyset><e:property><Variable>text</Variable></e:property>...: each
// property element of the event namespace holds one variable element named after
// the variable. Anything else is skipped with its subtree; a propertyset root in
// another namespace stops the parse.
class NmcGENANotifyBuilder : public XMLRootElementBuilder {
public:
    NmcGENANotifyBuilder();
    ~NmcGENANotifyBuilder() override;

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;
    // Empties the list and fills it from now on.
    void SetTarget(const boost::shared_ptr<NmcGENAPropertyList>& target);

private:
    boost::shared_ptr<NmcGENAPropertyList> m_pGENANotify;
    boost::shared_ptr<NmcGENAProperty> m_property;
};

// The property-set reader. Its builder has no limits of its own (the event server
// bounds the body); each of its refusals is a malformed document.
class NmcGENANotifyParser
    : public NmcDocumentParse<NmcGENANotifyBuilder, NmcGENAPropertyList, E_FAIL, NmcOpStatus::eERR_XML_SYNTAX_ERROR> {
public:
    NmcGENANotifyParser();
    virtual ~NmcGENANotifyParser();

    // Reads the body up to its first NUL and sets an entry of *out for every
    // property, each with the sequence number seq (a later property of the same
    // name wins): eSUCCESS; eERR_XML_SYNTAX_ERROR or eERR_COINITIALIZE_IS_NOT_CALLED
    // when the XML reader fails; eERR_GENA_SYNTAX_ERROR for a set without
    // properties or a property without exactly one variable. On failure *out is
    // unchanged.
    NmcOpStatus::nmcStatus Parse(const char* body, unsigned long seq, boost::shared_ptr<NmcGENAPropertyMap>* out);
    // Writes the model to the log.
    static void DumpNotify(const NmcGENANotify& notify);
};

#endif
