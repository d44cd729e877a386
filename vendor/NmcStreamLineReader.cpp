#include "vendor/NmcStreamLineReader.h"

#include <cstring>

#include "platform/NmcCodePage.h"
#include "transport/NmcTCPConnection.h"
#include "vendor/NmcStreamResponse.h"
#include "vendor/NmcVendorLimits.h"

NmcStreamLineReader::NmcStreamLineReader(NmcTCPConnection* connection, NmcStreamResponse* response,
                                         const std::string& leftover)
    : m_connection(connection),
      m_response(response),
      m_callbacksSuspended(false),
      m_readerThread(std::thread::id()),
      m_pending(leftover),
      m_leftoverPending(!leftover.empty()),
      m_scanFrom(0),
      m_discarding(false)
{
}

NmcStreamLineReader::~NmcStreamLineReader()
{
    Stop();
}

int NmcStreamLineReader::Run()
{
    m_readerThread = std::this_thread::get_id();
    // The thread is the connection's user for its whole life, so that the owner's
    // Disconnect only shuts the stream down and the descriptor stays valid here.
    NmcTCPConnection::BusyScope busy(*m_connection);
    SetStarted();
    while (IsRunning() && ReadStep()) {
    }
    SetRunning(0);
    m_readerThread = std::thread::id();
    return 0;
}

bool NmcStreamLineReader::ReadStep()
{
    // The leftover may already hold whole lines, which come first.
    if (m_leftoverPending) {
        m_leftoverPending = false;
        if (!CallbacksSuspended() && !splitLines("", 0))
            return false;
    }
    char piece[kNmcStreamLinePieceBytes];
    int count = 0;
    const NmcOpStatus::nmcStatus status = m_response->ReadBody(piece, sizeof piece, &count);
    if (status == NmcOpStatus::eERR_SOCK_RECVSELECT_FAILED || status == NmcOpStatus::eERR_SOCK_RECEIVE_FAILED) {
        HandleEnd(status);
        return false;
    }
    // A silent stream gives eERR_SOCK_RECV_TIMEOUT about once a second; it and any
    // other passing failure are read over.
    if (status != NmcOpStatus::eSUCCESS)
        return true;
    if (count == 0) {
        HandleEnd(NmcOpStatus::eERR_TCP_CONN_CUT);
        return false;
    }
    if (CallbacksSuspended())
        return true;
    // The stream is text: a NUL ends what counts of the piece.
    return splitLines(piece, strnlen(piece, static_cast<size_t>(count)));
}

bool NmcStreamLineReader::splitLines(const char* bytes, size_t length)
{
    m_pending.append(bytes, length);
    size_t lineStart = 0;
    bool goOn = true;
    for (;;) {
        const size_t lineEnd = m_pending.find("\r\n", m_scanFrom);
        if (lineEnd == std::string::npos)
            break;
        const size_t next = lineEnd + 2;
        nmcLineVerdict verdict = eNEXT_LINE;
        if (m_discarding) {
            m_discarding = false;
        } else if (lineEnd - lineStart > kNmcMaxStreamLineBytes) {
            HandleTooLongLine();
        } else {
            // Code page 0 is UTF-8; invalid bytes decode to U+FFFD.
            if (NmcCodePageToWide(kNmcCodePageAnsi, m_pending.data() + lineStart, next - lineStart, m_line) != 0)
                m_line.clear();
            verdict = HandleLine(m_line);
        }
        lineStart = m_scanFrom = next;
        if (verdict == eEND_NOW) {
            goOn = false;
            break;
        }
        if (verdict == eEND_AFTER_PIECE)
            goOn = false;
        // Suspended meanwhile: the rest of the piece is dropped.
        if (CallbacksSuspended()) {
            lineStart = m_pending.size();
            break;
        }
    }
    m_pending.erase(0, lineStart);
    if (m_pending.size() > kNmcMaxStreamLineBytes || m_discarding) {
        if (!m_discarding)
            HandleTooLongLine();
        m_discarding = true;
        // Only a last CR can still matter: it may begin the line's end.
        const bool endsWithCR = !m_pending.empty() && m_pending.back() == '\r';
        m_pending.assign(endsWithCR ? "\r" : "");
    }
    m_scanFrom = m_pending.empty() ? 0 : m_pending.size() - 1;
    return goOn;
}
