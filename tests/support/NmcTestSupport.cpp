#include "NmcTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

NmcTempDir::NmcTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nmc-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

NmcTempDir::~NmcTempDir()
{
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
    std::ifstream in(std::filesystem::path(m_path) / relativePath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

NmcFakeClock::NmcFakeClock(uint64_t monotonicMilliseconds, time_t wallSeconds)
    : m_monotonic(monotonicMilliseconds), m_wall(wallSeconds), m_wallRemainder(0)
{
    NmcClock::Set(this);
}

NmcFakeClock::~NmcFakeClock()
{
    NmcClock::Set(nullptr);
}

void NmcFakeClock::Advance(uint64_t milliseconds)
{
    m_monotonic += milliseconds;
    m_wallRemainder += milliseconds;
    m_wall += static_cast<time_t>(m_wallRemainder / 1000);
    m_wallRemainder %= 1000;
}

NmcScopedEnv::NmcScopedEnv(const char* name, const std::string& value) : m_name(name)
{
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
