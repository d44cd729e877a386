#ifndef NMC_DISCOVERY_SCPD_LOADER_H
#define NMC_DISCOVERY_SCPD_LOADER_H

#include <boost/shared_ptr.hpp>

#include "NmcDeviceTypes.h"
#include "NmcOpStatus.h"
#include "NmcTypes.h"
#include "discovery/NmcSCPDElement.h"
#include "foundation/NmcDocumentParse.h"
#include "foundation/XMLRootElementBuilder.h"

class NmcURL;

// The namespace of every SCPD element the builder reads.
extern const wchar_t* const kNmcSCPDNamespace;

// The failure with which the builder stops a document that holds more entries than
// the discovery limits allow; the loader answers it with eERR_SCPD_SYNTAX_ERROR.
const HRESULT kNmcSCPDErrorTooManyEntries = (HRESULT)0x80040210;

// Reads an SCPD document into an SCPDElement. Each record is made when its element
// starts, is the current one of its kind while it is open, and is attached to its
// parent when it ends. Elements outside the known paths, or in another namespace,
// are skipped with their subtree; a root element scpd in another namespace stops
// the parse.
class NmcSCPDBuilder : public XMLRootElementBuilder {
public:
    NmcSCPDBuilder();
    ~NmcSCPDBuilder() override;

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;
    virtual void SetTarget(const boost::shared_ptr<SCPDElement>& target);

private:
    void ReadSendEvents(const NmcSAXAttributes* attributes);

    boost::shared_ptr<SCPDElement> m_target;
    boost::shared_ptr<NmcSpecVersionElement> m_specVersion;
    boost::shared_ptr<NmcActionList> m_actionList;
    boost::shared_ptr<NmcActionElement> m_action;
    boost::shared_ptr<NmcArgumentList> m_argumentList;
    boost::shared_ptr<NmcArgumentElement> m_argument;
    boost::shared_ptr<NmcStateTable> m_stateTable;
    boost::shared_ptr<NmcStateVariableElement> m_stateVariable;
    boost::shared_ptr<NmcAllowedValueList> m_allowedValueList;
    boost::shared_ptr<NmcAllowedValueRangeElement> m_allowedValueRange;
};

// Fetches, parses and validates one service description. It keeps no state; one
// is made on the stack for each load. Parse answers a document beyond the entry
// limits with eERR_SCPD_SYNTAX_ERROR.
class NmcSCPDLoader : public NmcDocumentParse<NmcSCPDBuilder, SCPDElement, kNmcSCPDErrorTooManyEntries,
                                              NmcOpStatus::eERR_SCPD_SYNTAX_ERROR> {
public:
    NmcSCPDLoader();
    virtual ~NmcSCPDLoader();

    // One GET of the SCPD (through the gateway's control connection for a remote
    // device), then Build on the body. eSUCCESS only for status "200", a parse
    // without error and a valid model; the target is filled as far as the parse
    // got in every case. Blocks for the exchange, within the HTTP message's
    // timeouts.
    NmcOpStatus::nmcStatus Load(const NmcURL& url, NmcDeviceLocationType locationType,
                                const boost::shared_ptr<SCPDElement>& target);
    // Parse, then Validate: eSUCCESS, the parse's status, or eERR_SCPD_SYNTAX_ERROR.
    NmcOpStatus::nmcStatus Build(const char* body, const boost::shared_ptr<SCPDElement>& target);
    // 1 when the model obeys the SCPD rules, else 0. A state variable without
    // sendEvents is given "yes" on the way.
    static int Validate(const boost::shared_ptr<SCPDElement>& target);
};

#endif
