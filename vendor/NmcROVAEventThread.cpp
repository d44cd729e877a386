/*
 * Turns the text lines of an event stream into callbacks. The base class's reader thread cuts the
 * stream into lines and passes each to HandleLine, which parses it, fills the one record kept in
 * the object and hands that record to the application with a status. Too long lines and the
 * stream's end take the same way out, through deliver, on the same thread.
 */
#include "vendor/NmcROVAEventThread.h"

#include <cwchar>

namespace {

const int32_t kNoEvent = 9;
const wchar_t kEventKey[] = L"Event:";
const size_t kEventKeyLength = 6;

}  // namespace

NmcROVAEventThread::NmcROVAEventThread(NmcROVACallback callback, void* context, NmcTCPConnection* connection,
                                       NmcStreamResponse* response, const std::string& leftover)
    : NmcStreamLineReader(connection, response, leftover), m_callback(callback), m_context(context)
{
    // A too long line may be reported before any line was parsed; the record then already says
    // type 9.
    m_record.type = kNoEvent;
}

NmcROVAEventThread::~NmcROVAEventThread()
{
    // The thread must end here: once this destructor is done, the line handlers it calls are pure
    // virtual in the base.
    Stop();
}

NmcOpStatus::nmcStatus NmcROVAEventThread::parseEventLine(const std::wstring& line, int32_t* type,
                                                          std::wstring* value)
{
    *type = kNoEvent;
    value->clear();
    if (line.find(kEventKey) == std::wstring::npos)
        return line == L"\r\n" ? NmcOpStatus::eERR_FOUND_END_OF_ROVA_INFO : NmcOpStatus::eERR_INCORRECT_CMTP_ARG_SYNTAX;
    // The key is taken to begin the line: the name follows it, up to "=" or the
    // line's end.
    size_t nameEnd = line.find(L'=', kEventKeyLength);
    // With no "=" the name runs to the CR LF: "Event:abc\r\n" gives nameEnd 9 and the name "abc".
    if (nameEnd == std::wstring::npos)
        nameEnd = line.find(L"\r\n", kEventKeyLength);
    const std::wstring name =
        nameEnd == std::wstring::npos ? std::wstring() : line.substr(kEventKeyLength, nameEnd - kEventKeyLength);
    for (const NmcROVA::ROVAEventTypeStruct& row : NmcROVA::RovaEventTypeTable) {
        if (wcscmp(name.c_str(), row.name) == 0)
            *type = row.type;
    }
    if (*type == 0 || *type == kNoEvent)
        return NmcOpStatus::eSUCCESS;
    // The 1 skips the "=". For "Event:abc=xy\r\n" the value starts at 10 and ends at 12, giving
    // "xy". For "Event:abc\r\n" the search starts at 10, past the CR at 9, finds nothing and
    // leaves the value empty.
    const size_t valueStart = kEventKeyLength + name.size() + 1;
    const size_t valueEnd = line.find(L"\r\n", valueStart);
    if (valueEnd != std::wstring::npos)
        value->assign(line, valueStart, valueEnd - valueStart);
    return NmcOpStatus::eSUCCESS;
}

void NmcROVAEventThread::deliver(NmcOpStatus::nmcStatus status)
{
    if (!CallbacksSuspended())
        m_callback(m_context, &m_record, status);
}

NmcStreamLineReader::nmcLineVerdict NmcROVAEventThread::HandleLine(const std::wstring& line)
{
    int32_t type = kNoEvent;
    std::wstring value;
    const NmcOpStatus::nmcStatus status = parseEventLine(line, &type, &value);
    if (status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_FOUND_END_OF_ROVA_INFO) {
        m_record.type = type;
        m_record.value = value.c_str();
    }
    deliver(status);
    // After the empty line the reader stops without calling HandleEnd, so this status is the last
    // one delivered; a malformed line does not stop it.
    return status == NmcOpStatus::eERR_FOUND_END_OF_ROVA_INFO ? eEND_NOW : eNEXT_LINE;
}

void NmcROVAEventThread::HandleTooLongLine()
{
    deliver(NmcOpStatus::eERR_INCORRECT_CMTP_ARG_SYNTAX);
}

void NmcROVAEventThread::HandleEnd(NmcOpStatus::nmcStatus status)
{
    // Cleared so that the end is not reported with the last event's data.
    m_record.type = kNoEvent;
    m_record.value = L"";
    deliver(status);
}
