#include "support/NmcFixtureFile.h"

#include <fstream>
#include <sstream>

std::string NmcReadFixture(const char* testSource, const std::string& name)
{
    std::string path = testSource;
    path = path.substr(0, path.rfind('/') + 1) + "fixtures/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
