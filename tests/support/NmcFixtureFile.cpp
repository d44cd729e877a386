/*
 * Finds a fixture from the test source's own path and returns its bytes.
 */
#include "support/NmcFixtureFile.h"

#include "NmcStringUtil.h"

std::string NmcReadFixture(const char* testSource, const std::string& name)
{
    std::string path = testSource;
    // Without a slash, rfind gives npos and adding 1 wraps to 0, leaving a path relative to the
    // working directory.
    path = path.substr(0, path.rfind('/') + 1) + "fixtures/" + name;
    std::string bytes;
    m_gStringUtil.ReadFile(path.c_str(), bytes);
    return bytes;
}
