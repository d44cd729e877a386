/*
 * Records the calls an XML parser makes on a builder as lines of text and can make a chosen call
 * fail. Each callback of NmcRecordingBuilder normally adds its event first and then returns what
 * Outcome decides from the last FailAtPath call, so a failing call still shows in the record. A
 * refused target is the exception.
 */
#include "NmcXMLTestSupport.h"

#include "platform/NmcCom.h"

NmcScopedCom::NmcScopedCom()
{
    CoInitialize(nullptr);
}

NmcScopedCom::~NmcScopedCom()
{
    CoUninitialize();
}

// Puts a slash before each name: a stack of a and b gives "/a/b", an empty one gives an empty
// string.
std::wstring NmcJoinPath(const NmcXMLElementStack& stack)
{
    std::wstring path;
    for (const std::wstring& name : stack)
        path += L"/" + name;
    return path;
}

namespace {

// The parser passes a pointer and a length, so the text is not assumed to end in a null.
std::wstring Text(const wchar_t* text, int length)
{
    return std::wstring(text, static_cast<size_t>(length));
}

std::wstring Element(const wchar_t* uri, int uriLength, const wchar_t* qName, int qNameLength)
{
    return L"{" + Text(uri, uriLength) + L"}" + Text(qName, qNameLength);
}

}  // namespace

NmcRecordingBuilder::NmcRecordingBuilder() : m_failAt(kNowhere) {}

// Holds one failure point; a second call replaces the first. The pattern counts for element events
// only.
void NmcRecordingBuilder::FailAtPath(FailAt when, const std::wstring& pattern, const std::wstring& message)
{
    m_failAt = when;
    m_failPattern = pattern;
    m_failMessage = message;
}

std::wstring NmcRecordingBuilder::Joined() const
{
    std::wstring joined;
    for (const std::wstring& event : m_events)
        joined += event + L"\n";
    return joined;
}

// A null stack marks a document event, which has no path to match. The failure point is not
// cleared after use, so later matching calls fail as well. With kNowhere no callback matches.
HRESULT NmcRecordingBuilder::Outcome(FailAt when, const NmcXMLElementStack* stack)
{
    if (m_failAt != when)
        return S_OK;
    if (stack != nullptr && !m_xmlUtil.MatchPath(m_failPattern.c_str(), *stack))
        return S_OK;
    m_errorMessage = m_failMessage;
    return E_FAIL;
}

HRESULT NmcRecordingBuilder::StartDocument()
{
    // Returns before the event is recorded, so a refused start leaves no line.
    if (!m_nullTarget.empty())
        return RefuseNullTarget(m_nullTarget.c_str());
    m_events.push_back(L"StartDocument");
    return Outcome(kStartDocument, nullptr);
}

HRESULT NmcRecordingBuilder::EndDocument()
{
    m_events.push_back(L"EndDocument");
    return Outcome(kEndDocument, nullptr);
}

HRESULT NmcRecordingBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                          int localNameLength, const wchar_t* qName, int qNameLength,
                                          const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack,
                                          int* skip)
{
    std::wstring event = L"Start " + NmcJoinPath(stack) + L" " + Element(uri, uriLength, qName, qNameLength) + L" " +
                         Text(localName, localNameLength);
    int count = 0;
    attributes->getLength(&count);
    for (int i = 0; i < count; ++i) {
        // Slot 0 holds the URI, 1 the qualified name and 2 the value.
        const wchar_t* text[3];
        int length[3];
        attributes->getURI(i, &text[0], &length[0]);
        attributes->getQName(i, &text[1], &length[1]);
        attributes->getValue(i, &text[2], &length[2]);
        event += L" " + Element(text[0], length[0], text[1], length[1]) + L"=" + Text(text[2], length[2]);
    }
    m_events.push_back(event);
    *skip = 0;
    // One matching pattern is enough; without a match the element is kept.
    for (const std::wstring& pattern : m_skip) {
        if (m_xmlUtil.MatchPath(pattern.c_str(), stack))
            *skip = 1;
    }
    return Outcome(kStartElement, &stack);
}

HRESULT NmcRecordingBuilder::EndElement(const wchar_t* uri, int uriLength, const wchar_t*, int,
                                        const wchar_t* qName, int qNameLength, const NmcXMLElementStack& stack,
                                        const wchar_t* text)
{
    m_events.push_back(L"End " + NmcJoinPath(stack) + L" " + Element(uri, uriLength, qName, qNameLength) + L" [" +
                       text + L"]");
    return Outcome(kEndElement, &stack);
}
