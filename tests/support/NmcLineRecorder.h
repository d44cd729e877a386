#ifndef NMC_LINE_RECORDER_H
#define NMC_LINE_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "NmcFilmRoll.h"
#include "NmcOpStatus.h"
#include "NmcROVA.h"

// One call of a ROVA or film-roll callback, copied out of the record it was given.
struct NmcROVACall {
    int32_t type;
    std::wstring value;
    NmcOpStatus::nmcStatus status;
};

struct NmcFilmRollCall {
    nmcFilmRollInfo record;
    std::wstring time;
    NmcOpStatus::nmcStatus status;
};

// Records the calls of a line-stream callback: pass Callback with the recorder as
// context. The hook, when set, runs inside each call after it was recorded.
template <class Call>
class NmcLineRecorder {
public:
    std::function<void()> hook;

    void Add(const Call& call)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_calls.push_back(call);
        }
        m_changed.notify_all();
        if (hook)
            hook();
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    // Waits until count calls have come; false when the time ran out.
    bool WaitForCount(size_t count, int milliseconds = 3000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_calls.size() >= count; });
    }

private:
    std::mutex m_mutex;  // guards m_calls
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

using NmcROVARecorder = NmcLineRecorder<NmcROVACall>;
using NmcFilmRollRecorder = NmcLineRecorder<NmcFilmRollCall>;

void NmcRecordROVA(void* recorder, const nmcROVAInfo* info, NmcOpStatus::nmcStatus status);
void NmcRecordFilmRoll(void* recorder, const nmcFilmRollInfo* info, NmcOpStatus::nmcStatus status);

#endif
