#ifndef NMC_AUTHORIZATION_TEST_SUPPORT_H
#define NMC_AUTHORIZATION_TEST_SUPPORT_H

#include <string>

#include "NmcPasswordSetting.h"

// Base64 of the bytes, as the authorization header writes each of its parts.
std::string NmcTestBase64(const std::string& bytes);
// One entry of the content-read list: Base64(user) "," Base64(password).
std::string NmcTestReadPair(const std::string& user, const std::string& password);

// The value text inside the authorization line that the setting yields (what
// follows "X-AV-CAS-Basic ", Base64-decoded), or "" when it yields no line. A
// line of any other shape fails the calling test.
std::string NmcTestAuthorizationValue(NmcPasswordSetting& setting);

#endif
