#ifndef NMC_TEST_SUPPORT_H
#define NMC_TEST_SUPPORT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/NmcClock.h"

// Polls the condition every pollMilliseconds until it holds or the time is up; its
// last answer. Tests wait this way for a worker thread to catch up.
bool NmcWaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 2000, int pollMilliseconds = 2);

// Whole milliseconds of real time since start, for tests that time a wait.
long long NmcMillisecondsSince(std::chrono::steady_clock::time_point start);

// The value of the environment variable, empty when it is not set.
std::string NmcEnvironment(const char* name);

// The MD5 digest in lower-case hex, of a digest or of the bytes.
std::string NmcMD5DigestHex(const unsigned char digest[16]);
std::string NmcMD5Hex(const std::string& bytes);

// A temporary directory, removed with everything in it when the object goes.
class NmcTempDir {
public:
    NmcTempDir();
    ~NmcTempDir();
    NmcTempDir(const NmcTempDir&) = delete;
    NmcTempDir& operator=(const NmcTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file below the directory, making the folders on the way.
    void WriteFile(const std::string& relativePath, const std::string& content) const;
    std::string ReadFile(const std::string& relativePath) const;

private:
    std::string m_path;
};

// A clock that moves only when the test says so; a test installs it with
// NmcScopedReplacement<NmcClock, NmcFakeClock>.
class NmcFakeClock : public NmcClock {
public:
    NmcFakeClock(uint64_t monotonicMilliseconds = 1000000, time_t wallSeconds = 1700000000);

    uint64_t MonotonicMilliseconds() override { return m_monotonic.load(); }
    time_t WallSeconds() override { return m_wall.load(); }

    // Moves both clocks forward.
    void Advance(uint64_t milliseconds);

private:
    std::atomic<uint64_t> m_monotonic;
    std::atomic<time_t> m_wall;
    uint64_t m_wallRemainder;
};

// Sets an environment variable for the life of the object and restores it after.
class NmcScopedEnv {
public:
    NmcScopedEnv(const char* name, const std::string& value);
    ~NmcScopedEnv();

private:
    std::string m_name;
    bool m_hadValue;
    std::string m_oldValue;
};

#endif
