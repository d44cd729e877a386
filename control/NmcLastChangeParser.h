#ifndef NMC_CONTROL_LAST_CHANGE_PARSER_H
#define NMC_CONTROL_LAST_CHANGE_PARSER_H

#include <NmcElementHolder.h>
#include <boost/shared_ptr.hpp>
#include <string>

#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "foundation/NmcDocumentParse.h"
#include "foundation/XMLRootElementBuilder.h"

// The namespace every stored element of a LastChange document is in: the
// AVTransport and RenderingControl event namespaces both stand for it.
extern const wchar_t* const kNmcLastChangeNamespace;

// One changed state variable: its element's attributes, local name and text.
struct NmcLastChangeVariableElement {
    NmcElementField<NmcXMLAttributeMap> attributes;
    NmcElementField<std::wstring> name;
    NmcElementField<std::wstring> value;
};

// One InstanceID element with its variables in document order.
struct NmcInstanceIDElement {
    NmcElementField<NmcXMLAttributeMap> attributes;
    NmcElementList<NmcLastChangeVariableElement> stateVariables;
};

// A parsed LastChange document: its InstanceID elements in document order.
typedef NmcElementList<NmcInstanceIDElement> EventElement;

// The failure with which the builder stops a document beyond the LastChange limits.
const HRESULT kNmcLastChangeErrorTooManyEntries = (HRESULT)0x80040230;

// Reads an Event document. Namespace URIs are normalised first: the AVTransport
// and RenderingControl event namespaces become the common one. A root Event in
// another namespace stops the parse; elements outside /Event/InstanceID/* or in
// another namespace are skipped with their subtree, so a root of another name
// gives no instances.
class NmcLastChangeBuilder : public XMLRootElementBuilder {
public:
    NmcLastChangeBuilder();
    ~NmcLastChangeBuilder() override;

    // Keeps the target and empties it at once.
    void SetTarget(const boost::shared_ptr<EventElement>& target);

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;

private:
    boost::shared_ptr<NmcInstanceIDElement> m_instance;
    boost::shared_ptr<NmcLastChangeVariableElement> m_variable;
    boost::shared_ptr<EventElement> m_target;
};

// Parses LastChange text into an EventElement; made on the caller's stack.
class NmcLastChangeParser : public NmcDocumentParse<NmcLastChangeBuilder, EventElement,
                                                    kNmcLastChangeErrorTooManyEntries,
                                                    NmcOpStatus::eERR_XML_SYNTAX_ERROR> {
public:
    NmcLastChangeParser();
    virtual ~NmcLastChangeParser();
};

#endif
