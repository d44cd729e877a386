#ifndef NMC_VENDOR_FILM_ROLL_INDEX_THREAD_H
#define NMC_VENDOR_FILM_ROLL_INDEX_THREAD_H

#include <string>

#include "NmcFilmRoll.h"
#include "vendor/NmcStreamLineReader.h"

// The reader of a film roll's index file: each line of comma-separated fields
// name="value" (id, time, offset, type, level, audiomode) becomes one callback with
// its record; an empty line ends the index, after the rest of its piece.
class NmcFilmRollIndexThread : public NmcStreamLineReader {
public:
    NmcFilmRollIndexThread(NmcFilmRollCallback callback, void* context, NmcTCPConnection* connection,
                           NmcStreamResponse* response, const std::string& leftover);
    ~NmcFilmRollIndexThread() override;

    // One line with its CR LF. eSUCCESS fills the record's six fields (an offset
    // that is missing reads as INT32_MIN); eERR_EMPTY_FILMROLL_ENTITY_BODY for no
    // text, eERR_FOUND_END_OF_FILMROLL_INFO for CR LF alone and
    // eERR_INCORRECT_FILMROLL_INDEX_FILE_INFO for a malformed record leave it as it was.
    static NmcOpStatus::nmcStatus parseRecord(const std::wstring& line, nmcFilmRollInfo* record);
    // The record of an ended index: all zero, the time empty.
    static void resetRecord(nmcFilmRollInfo* record);

protected:
    nmcLineVerdict HandleLine(const std::wstring& line) override;
    void HandleTooLongLine() override;
    void HandleEnd(NmcOpStatus::nmcStatus status) override;

private:
    void deliver(NmcOpStatus::nmcStatus status);

    NmcFilmRollCallback m_callback;
    void* m_context;
    nmcFilmRollInfo m_record;
};

#endif
