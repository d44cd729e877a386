#ifndef NMC_XML_TEST_SUPPORT_H
#define NMC_XML_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "foundation/XMLRootElementBuilder.h"

// COM initialised on the calling thread for the life of the object.
class NmcScopedCom {
public:
    NmcScopedCom();
    ~NmcScopedCom();
    NmcScopedCom(const NmcScopedCom&) = delete;
    NmcScopedCom& operator=(const NmcScopedCom&) = delete;
};

// A builder that writes down what it is told, one line per call:
//   "StartDocument", "EndDocument",
//   "Start /a/b {uri}qname local attr=value ..." (attributes as "{uri}qname=value"),
//   "End /a/b {uri}qname [text]".
// It skips the elements whose path matches one of the skip patterns and fails
// with E_FAIL and a message at the first call whose path matches the fail pattern.
class NmcRecordingBuilder : public XMLRootElementBuilder {
public:
    enum FailAt { kNowhere, kStartDocument, kStartElement, kEndElement, kEndDocument };

    NmcRecordingBuilder();

    void SkipAt(const std::wstring& pattern) { m_skip.push_back(pattern); }
    void FailAtPath(FailAt when, const std::wstring& pattern, const std::wstring& message);
    // Makes StartDocument refuse as a builder whose target was never set.
    void RefuseTarget(const std::wstring& name) { m_nullTarget = name; }

    const std::vector<std::wstring>& Events() const { return m_events; }
    // The events joined by newlines.
    std::wstring Joined() const;

    HRESULT StartDocument() override;
    HRESULT EndDocument() override;
    HRESULT StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes,
                         const NmcXMLElementStack& stack, int* skip) override;
    HRESULT EndElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                       const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                       const wchar_t* text) override;

private:
    HRESULT Outcome(FailAt when, const NmcXMLElementStack* stack);

    std::vector<std::wstring> m_events;
    std::vector<std::wstring> m_skip;
    FailAt m_failAt;
    std::wstring m_failPattern;
    std::wstring m_failMessage;
    std::wstring m_nullTarget;
};

std::wstring NmcJoinPath(const NmcXMLElementStack& stack);

#endif
