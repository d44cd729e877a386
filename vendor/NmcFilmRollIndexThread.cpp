/*
 * Turns the lines of a film roll index into callbacks on the reader's thread. The base class hands
 * over each line; HandleLine parses it into the one m_record, and deliver passes that record on
 * with a status unless callbacks are suspended. The record is reused from line to line, so its
 * fields belong to the current line only when the status is eSUCCESS.
 */
#include "vendor/NmcFilmRollIndexThread.h"

#include <climits>
#include <cwchar>

namespace {

// The usual leading-decimal reading (blanks, a sign, digits, the rest ignored; no
// digits give 0), held to the 32-bit range.
int32_t leadingDecimal(const std::wstring& text)
{
    // For example, "-12abc" gives -12 and "3000000000" is cut to 2147483647. The wider type is
    // needed to see that a value lies outside the 32-bit range.
    const long long value = wcstoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::wstring lowerCase(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// One field name="value": false when it is malformed.
bool readField(const std::wstring& field, std::wstring* name, std::wstring* value)
{
    // In id="12" the equals sign is at 2 and the quotes at 3 and 6, so the value is the 2
    // characters from 4. A blank in the name is refused, and so is a field that follows a comma
    // and a space.
    const size_t equals = field.find(L'=');
    *name = field.substr(0, equals);
    if (name->find_first_of(L" \t") != std::wstring::npos)
        return false;
    const size_t open = equals == std::wstring::npos ? 0 : equals + 1;
    if (open >= field.size() || field[open] != L'"')
        return false;
    const size_t close = field.find(L'"', open + 1);
    if (close == std::wstring::npos)
        return false;
    *value = field.substr(open + 1, close - open - 1);
    // Only a blank or tab after the closing quote is refused, so the CR LF behind the last field
    // passes.
    return field.find_first_of(L" \t", close + 1) == std::wstring::npos;
}

}  // namespace

NmcFilmRollIndexThread::NmcFilmRollIndexThread(NmcFilmRollCallback callback, void* context,
                                               NmcTCPConnection* connection, NmcStreamResponse* response,
                                               const std::string& leftover)
    : NmcStreamLineReader(connection, response, leftover), m_callback(callback), m_context(context)
{
    // Without this, a malformed first line would hand the callback numbers that were never set.
    resetRecord(&m_record);
}

NmcFilmRollIndexThread::~NmcFilmRollIndexThread()
{
    // The join has to happen here, while this class's overrides and m_record still exist for the
    // running thread.
    Stop();
}

void NmcFilmRollIndexThread::resetRecord(nmcFilmRollInfo* record)
{
    record->id = 0;
    record->time = L"";
    record->offset = 0;
    record->type = 0;
    record->level = 0;
    record->audiomode = 0;
}

NmcOpStatus::nmcStatus NmcFilmRollIndexThread::parseRecord(const std::wstring& line, nmcFilmRollInfo* record)
{
    if (line.empty())
        return NmcOpStatus::eERR_EMPTY_FILMROLL_ENTITY_BODY;
    if (line == L"\r\n")
        return NmcOpStatus::eERR_FOUND_END_OF_FILMROLL_INFO;
    enum { eID, eTIME, eOFFSET, eTYPE, eLEVEL, eAUDIOMODE, eFIELDS };
    static const wchar_t* const kNames[eFIELDS] = {L"id", L"time", L"offset", L"type", L"level", L"audiomode"};
    std::wstring values[eFIELDS];
    bool seen[eFIELDS] = {};
    // Values cannot hold a comma; the last field runs to the line's end, CR LF
    // included.
    for (size_t at = 0; at <= line.size();) {
        size_t comma = line.find(L',', at);
        if (comma == std::wstring::npos)
            comma = line.size();
        const std::wstring field = line.substr(at, comma - at);
        at = comma + 1;
        if (field.empty() || field == L"\r\n")
            continue;
        std::wstring name;
        std::wstring value;
        if (!readField(field, &name, &value))
            return NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO;
        name = lowerCase(name);
        for (int i = 0; i < eFIELDS; ++i) {
            if (name == kNames[i]) {
                // A repeated name keeps its last value, and a well-formed field with an unknown
                // name is ignored.
                values[i] = value;
                seen[i] = true;
            }
        }
    }
    // The offset alone may be missing. The record is written only after this check, so a refused
    // line changes none of it.
    if (!seen[eID] || !seen[eTIME] || !seen[eTYPE] || !seen[eLEVEL] || !seen[eAUDIOMODE])
        return NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO;
    record->id = leadingDecimal(values[eID]);
    record->time = values[eTIME].c_str();
    record->offset = seen[eOFFSET] ? leadingDecimal(values[eOFFSET]) : INT32_MIN;
    record->type = leadingDecimal(values[eTYPE]);
    record->level = leadingDecimal(values[eLEVEL]);
    record->audiomode = leadingDecimal(values[eAUDIOMODE]);
    return NmcOpStatus::eSUCCESS;
}

void NmcFilmRollIndexThread::deliver(NmcOpStatus::nmcStatus status)
{
    // A record that comes during a suspension is dropped; nothing keeps it for the resume.
    if (!CallbacksSuspended())
        m_callback(m_context, &m_record, status);
}

NmcStreamLineReader::nmcLineVerdict NmcFilmRollIndexThread::HandleLine(const std::wstring& line)
{
    const NmcOpStatus::nmcStatus status = parseRecord(line, &m_record);
    if (status == NmcOpStatus::eERR_FOUND_END_OF_FILMROLL_INFO)
        resetRecord(&m_record);
    deliver(status);
    // The end marker still lets the rest of its piece through.
    return status == NmcOpStatus::eERR_FOUND_END_OF_FILMROLL_INFO ? eEND_AFTER_PIECE : eNEXT_LINE;
}

void NmcFilmRollIndexThread::HandleTooLongLine()
{
    deliver(NmcOpStatus::eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO);
}

void NmcFilmRollIndexThread::HandleEnd(NmcOpStatus::nmcStatus status)
{
    resetRecord(&m_record);
    deliver(status);
}
