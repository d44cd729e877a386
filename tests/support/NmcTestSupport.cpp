/*
 * General helpers for tests: waiting on a condition, a temporary directory, a clock moved by hand,
 * a scoped environment variable and MD5 text. The directory and the variable are tied to the life
 * of an object, whose destructor undoes what its constructor did. NmcMD5Hex computes a digest and
 * leaves the formatting to NmcMD5DigestHex.
 */
#include "NmcTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "NmcStringUtil.h"
#include "foundation/NmcMD5.h"

bool NmcWaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds, int pollMilliseconds)
{
    // The steady clock keeps the deadline right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!condition()) {
        // The condition gets one more try after the deadline, since it may have come true during
        // the last sleep or check. Even a timeout of 0 therefore tests it.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
    }
    return true;
}

long long NmcMillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string NmcEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

NmcTempDir::NmcTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nmc-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

NmcTempDir::~NmcTempDir()
{
    // With an error code remove_all reports failures there and does not throw them out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void NmcTempDir::WriteFile(const std::string& relativePath, const std::string& content) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string NmcTempDir::ReadFile(const std::string& relativePath) const
{
    std::string content;
    m_gStringUtil.ReadFile((std::filesystem::path(m_path) / relativePath).c_str(), content);
    return content;
}

NmcFakeClock::NmcFakeClock(uint64_t monotonicMilliseconds, time_t wallSeconds)
    : m_monotonic(monotonicMilliseconds), m_wall(wallSeconds), m_wallRemainder(0)
{
}

void NmcFakeClock::Advance(uint64_t milliseconds)
{
    m_monotonic += milliseconds;
    // Milliseconds short of a full second are carried over: two calls with 600 add 0 and then 1
    // second, leaving 200. The remainder is not atomic, so only one thread at a time may advance
    // the clock, while others may read it.
    m_wallRemainder += milliseconds;
    m_wall += static_cast<time_t>(m_wallRemainder / 1000);
    m_wallRemainder %= 1000;
}

NmcScopedEnv::NmcScopedEnv(const char* name, const std::string& value) : m_name(name)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    // m_hadValue tells a variable that was set but empty from one that was not set, which the
    // destructor removes again.
    const char* old = std::getenv(name);
    m_hadValue = old != nullptr;
    if (m_hadValue)
        m_oldValue = old;
    setenv(name, value.c_str(), 1);
}

NmcScopedEnv::~NmcScopedEnv()
{
    if (m_hadValue)
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::string NmcMD5DigestHex(const unsigned char digest[16])
{
    std::string text;
    // Two hex digits and the terminating null; %02x keeps the leading zero, so byte 10 gives "0a".
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        text += pair;
    }
    return text;
}

std::string NmcMD5Hex(const std::string& bytes)
{
    NmcMD5 md5;
    md5.Init();
    // The length is passed as an int, so the input must be no longer than an int can hold.
    md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    unsigned char digest[16];
    md5.Final(digest);
    return NmcMD5DigestHex(digest);
}
