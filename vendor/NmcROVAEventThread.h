#ifndef NMC_VENDOR_ROVA_EVENT_THREAD_H
#define NMC_VENDOR_ROVA_EVENT_THREAD_H

#include <string>

#include "NmcROVA.h"
#include "vendor/NmcStreamLineReader.h"

// The reader of a ROVA event stream: each line "Event:" name ["=" value] CR LF
// becomes one callback with its record; an empty line ends the stream.
class NmcROVAEventThread : public NmcStreamLineReader {
public:
    NmcROVAEventThread(NmcROVACallback callback, void* context, NmcTCPConnection* connection,
                       NmcStreamResponse* response, const std::string& leftover);
    ~NmcROVAEventThread() override;

    // One line with its CR LF: eSUCCESS with the event's type and value (type 9 for
    // an unknown name), eERR_FOUND_END_OF_ROVA_INFO for CR LF alone,
    // eERR_INCORRECT_CMTP_ARG_SYNTAX for a line without "Event:" (type 9 and an empty
    // value for both).
    static NmcOpStatus::nmcStatus parseEventLine(const std::wstring& line, int32_t* type, std::wstring* value);

protected:
    nmcLineVerdict HandleLine(const std::wstring& line) override;
    void HandleTooLongLine() override;
    void HandleEnd(NmcOpStatus::nmcStatus status) override;

private:
    void deliver(NmcOpStatus::nmcStatus status);

    NmcROVACallback m_callback;
    void* m_context;
    nmcROVAInfo m_record;
};

#endif
