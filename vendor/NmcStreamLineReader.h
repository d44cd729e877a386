#ifndef NMC_VENDOR_STREAM_LINE_READER_H
#define NMC_VENDOR_STREAM_LINE_READER_H

#include <atomic>
#include <string>
#include <thread>

#include "NmcOpStatus.h"
#include "foundation/NmcThread.h"

class NmcStreamResponse;
class NmcTCPConnection;

// The reader of a text stream of CR LF lines (the vendor's event stream, a film
// roll's index): a thread that reads the body of an answer in pieces of at most
// kNmcStreamLinePieceBytes, splits the bytes at each CR LF, decodes every complete
// line as UTF-8 (code page 0) and hands it, CR LF included, to the derived class,
// which parses it and calls the application back. Splitting the bytes before
// decoding keeps a character whose bytes fall into two pieces whole. A line longer
// than kNmcMaxStreamLineBytes is dropped (reported once) instead of being kept.
//
// The thread ends by itself at the end marker the derived class recognises, at the
// end of the stream, or on a read failure. While the callbacks are suspended the
// pieces that arrive are dropped. The owner silences the callbacks, disconnects the
// connection (the thread's read then returns at once) and stops the thread.
class NmcStreamLineReader : public NmcThread {
public:
    ~NmcStreamLineReader() override;

    int Run() override;
    // One read of the stream and the lines it completed; false once the reader is to
    // end.
    bool ReadStep();

    void SuspendCallbacks() { m_callbacksSuspended = true; }
    void ResumeCallbacks() { m_callbacksSuspended = false; }
    // True on the reader's own thread, that is inside a callback.
    bool IsReaderThread() const { return m_readerThread.load() == std::this_thread::get_id(); }

protected:
    enum nmcLineVerdict { eNEXT_LINE, eEND_NOW, eEND_AFTER_PIECE };

    // The thread reads the response's body; leftover is the start of the stream
    // that arrived with the answer's head part.
    NmcStreamLineReader(NmcTCPConnection* connection, NmcStreamResponse* response, const std::string& leftover);

    bool CallbacksSuspended() const { return m_callbacksSuspended.load(); }

    // One complete line, CR LF included: parse it and call back.
    virtual nmcLineVerdict HandleLine(const std::wstring& line) = 0;
    // A line was too long and is dropped.
    virtual void HandleTooLongLine() = 0;
    // The stream ended (eERR_TCP_CONN_CUT) or its read failed.
    virtual void HandleEnd(NmcOpStatus::nmcStatus status) = 0;

private:
    bool splitLines(const char* bytes, size_t length);

    NmcTCPConnection* m_connection;
    NmcStreamResponse* m_response;
    std::atomic<bool> m_callbacksSuspended;
    std::atomic<std::thread::id> m_readerThread;
    // The bytes after the last complete line, and where the search for the next
    // CR LF goes on (a CR at their end may meet its LF in the next piece).
    std::string m_pending;
    bool m_leftoverPending;
    size_t m_scanFrom;
    // A too long line is being skipped up to its CR LF.
    bool m_discarding;
    std::wstring m_line;
};

#endif
