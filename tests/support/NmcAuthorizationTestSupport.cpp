/*
 * Builds the Base64 texts that authorization tests expect and takes a generated header line apart
 * again. The reading side has the header builder make the line, checks its prefix and line end,
 * and decodes what lies between. A mismatch is reported through gtest, so these helpers belong
 * inside a running test.
 */
#include "NmcAuthorizationTestSupport.h"

#include <gtest/gtest.h>

#include "foundation/NmcBase64.h"
#include "transport/NmcAuthorizationHeader.h"

std::string NmcTestBase64(const std::string& bytes)
{
    NmcBase64 coder;
    char* text = nullptr;
    coder.Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &text);
    return text == nullptr ? std::string() : std::string(text);
}

std::string NmcTestReadPair(const std::string& user, const std::string& password)
{
    return NmcTestBase64(user) + "," + NmcTestBase64(password);
}

std::string NmcTestAuthorizationValue(NmcPasswordSetting& setting)
{
    NmcAuthorizationHeader builder;
    // Starts non-empty so that a builder which leaves the line untouched fails the prefix check
    // instead of passing as "no line".
    std::string line = "stale";
    EXPECT_EQ(NmcOpStatus::eSUCCESS, builder.MakeHeader(&setting, &line));
    if (line.empty())
        return std::string();
    const std::string prefix = "Authorization: X-AV-CAS-Basic ";
    // The size test keeps prefix and line end from overlapping and the subtraction of 2 from
    // wrapping.
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 2 ||
        line.compare(line.size() - 2, 2, "\r\n") != 0) {
        ADD_FAILURE() << "not an authorization line: " << line;
        return std::string();
    }
    const std::string encoded = line.substr(prefix.size(), line.size() - prefix.size() - 2);
    EXPECT_EQ(std::string::npos, encoded.find_first_of("\r\n "));
    NmcBase64 coder;
    unsigned char* bytes = nullptr;
    const int length = coder.Decode(encoded.data(), static_cast<int>(encoded.size()), &bytes);
    EXPECT_GT(length, 0);
    // Built with the decoded length, so zero bytes inside the value are kept.
    return length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}
