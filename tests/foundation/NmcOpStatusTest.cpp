/*
 * Pins status numbers to their names and UPnP error texts to status values. Both lookups answer
 * for unknown input as well: a number without a name gives a fixed text, and an unknown, empty or
 * null code gives eERR_UNDEFINED. The named values run from 0 to 268 with a gap at 162, which the
 * tests have to step around.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <type_traits>

#include "NmcOpStatus.h"

namespace {

struct NameCase {
    int value;
    const wchar_t* name;
};

TEST(NmcOpStatus, EveryValueHasItsEnumeratorName)
{
    const NameCase cases[] = {
        {0, L"NmcOpStatus::eSUCCESS"},
        {26, L"NmcOpStatus::eERR_SOCK_DISCONNECTED"},
        {161, L"NmcOpStatus::eERR_601_ARG_VALUE_OUT_OF_RANGE"},
        {163, L"NmcOpStatus::eERR_603_OUT_OF_MEMORY"},
        {247, L"NmcOpStatus::eERR_NOT_PELA_CORVO"},
        {256, L"NmcOpStatus::eERR_DM_NOT_INITIALIZED"},
        {268, L"NmcOpStatus::eERR_HTTP_HEADER_TIMEOUT"},
    };
    for (const NameCase& c : cases)
        EXPECT_STREQ(c.name, NmcOpStatus::GetErrorString(static_cast<NmcOpStatus::nmcStatus>(c.value))) << c.value;
}

TEST(NmcOpStatus, ValuesWithoutANameGiveTheNotFoundText)
{
    // Every int is a value of the status type, so these casts are well defined.
    static_assert(std::is_same<std::underlying_type<NmcOpStatus::nmcStatus>::type, int>::value,
                  "a status holds any int");
    // 162 is the gap inside the range and 269 the first value past it. -268 would land on a valid
    // entry if its sign were lost.
    for (int value : {162, 269, 1000, -1, -268, INT_MIN, INT_MAX}) {
        EXPECT_STREQ(L"error string not found",
                     NmcOpStatus::GetErrorString(static_cast<NmcOpStatus::nmcStatus>(value)))
            << value;
    }
}

TEST(NmcOpStatus, NamesAreDistinctAndCarryThePrefix)
{
    for (int value = 0; value <= 268; ++value) {
        if (value == 162)
            continue;
        const wchar_t* name = NmcOpStatus::GetErrorString(static_cast<NmcOpStatus::nmcStatus>(value));
        // 14 characters cover the prefix up to and including the "e" that starts the enumerator.
        EXPECT_EQ(0, std::wcsncmp(name, L"NmcOpStatus::e", 14)) << value;
        if (value > 0) {
            // For 163 the value below is the gap, whose not-found text differs as well.
            EXPECT_STRNE(name, NmcOpStatus::GetErrorString(static_cast<NmcOpStatus::nmcStatus>(value - 1)));
        }
    }
}

struct CodeCase {
    const wchar_t* code;
    NmcOpStatus::nmcStatus status;
};

TEST(NmcOpStatus, UPnPErrorCodesMapByWholeText)
{
    // "0401" and "401 " would match 401 if the codes were read as numbers, so they show that the
    // text itself is compared.
    const CodeCase cases[] = {
        {L"200", NmcOpStatus::eSUCCESS},
        {L"401", NmcOpStatus::eERR_401_INVALID_ACTION},
        {L"602", NmcOpStatus::eERR_602_OPTIONAL_ACTION_NOT_IMPLEMENTED},
        {L"701", NmcOpStatus::eERR_701_NO_SUCH_OBJ},
        {L"801", NmcOpStatus::eERR_801_NOT_STORAGE_CONTAINER},
        {L"804", NmcOpStatus::eERR_804_CONTAINER_HAS_CHILDREN},
        {L"717", NmcOpStatus::eERR_UNDEFINED},
        {L"805", NmcOpStatus::eERR_UNDEFINED},
        {L"0401", NmcOpStatus::eERR_UNDEFINED},
        {L"401 ", NmcOpStatus::eERR_UNDEFINED},
        {L"", NmcOpStatus::eERR_UNDEFINED},
        {nullptr, NmcOpStatus::eERR_UNDEFINED},
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(c.status, NmcOpStatus::GetErrorStatus(c.code)) << (c.code ? c.code : L"(null)");
}

TEST(NmcOpStatus, TableHasThirtyFourRows)
{
    // Row 33 is the last of 34, so checking both ends catches a row added or lost without the
    // count.
    EXPECT_EQ(34u, NmcOpStatus::NUM_UPNP_ERRORS);
    EXPECT_STREQ(L"200", NmcOpStatus::UPnpErrorTable[0].errorCode);
    EXPECT_STREQ(L"804", NmcOpStatus::UPnpErrorTable[33].errorCode);
}

}  // namespace
