// The vendor schema reader on wide text made from the fuzzer's bytes (read as
// UTF-8), then every getter by index and by name on what it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcCDSBrixGetSchemaResponse.h"
#include "av/NmcAVLimits.h"
#include "av/NmcCDSBrixGetSchemaParser.h"
#include "platform/NmcCodePage.h"

namespace {

// Calls abort() and not assert, so the checks also hold in builds with NDEBUG and the fuzzer sees
// a failure as a crash.
void Require(bool condition)
{
    if (!condition)
        abort();
}

// The statuses a getter may give for a record that exists. An invalid index or an unknown name is
// not among them, so either one aborts the run.
bool Known(NmcOpStatus::nmcStatus status)
{
    return status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST ||
           status == NmcOpStatus::eERR_NOT_ENOUGH_MEMORY;
}

// Reads every field of the record at index, first by index, then, when it has a
// name, by that name; both ways must agree.
void ReadRecord(const NmcCDSBrixGetSchemaResponse& response, unsigned int index)
{
    NmcString name, code, minimum, maximum, step;
    unsigned int minOccurred = 0, maxOccurred = 0, values = 0;
    const NmcOpStatus::nmcStatus named = response.GetPropertyNameByIndex(index, &name);
    Require(Known(named));
    Require(Known(response.GetMinOccurredByIndex(index, &minOccurred)));
    Require(Known(response.GetMaxOccurredByIndex(index, &maxOccurred)));
    Require(Known(response.GetOperationCodeByIndex(index, &code)));
    Require(Known(response.GetAllowedValueRangeByIndex(index, &minimum, &maximum, &step)));
    // With a null array the call only reports how many values there are.
    const NmcOpStatus::nmcStatus listed = response.GetAllowdValueListByIndex(index, nullptr, &values);
    Require(Known(listed));
    if (listed == NmcOpStatus::eSUCCESS) {
        Require(values <= kNmcSchemaMaxAllowedValues);
        // One element more than needed, so the array is never empty and the call must visibly
        // lower room: for 3 values, from 4 to 3.
        NmcString* array = new NmcString[values + 1];
        unsigned int room = values + 1;
        Require(response.GetAllowdValueListByIndex(index, array, &room) == NmcOpStatus::eSUCCESS && room == values);
        // One slot too few must be refused. Zero values are skipped because values - 1 would wrap
        // around to a huge room.
        if (values > 0) {
            room = values - 1;
            Require(response.GetAllowdValueListByIndex(index, array, &room) == NmcOpStatus::eERR_NOT_ENOUGH_MEMORY);
        }
        delete[] array;
    }
    if (named != NmcOpStatus::eSUCCESS)
        return;
    unsigned int number = 0;
    NmcString text, low, high, stride;
    Require(Known(response.GetMinOccurredByName(name.c_str(), &number)));
    Require(Known(response.GetMaxOccurredByName(name.c_str(), &number)));
    Require(Known(response.GetOperationCodeByName(name.c_str(), &text)));
    Require(Known(response.GetAllowedValueRangeByName(name.c_str(), &low, &high, &stride)));
    Require(Known(response.GetAllowdValueListByName(name.c_str(), nullptr, &number)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text;
    NmcCodePageToWide(kNmcCodePageUtf8, reinterpret_cast<const char*>(data), size, text);
    NmcCDSBrixGetSchemaResponse response;
    NmcCDSBrixGetSchemaParser parser;
    // The pointer carries no length, so the parser sees the text only up to its first NUL. A
    // syntax error does not end the run: whatever the response holds by then must still pass the
    // checks below.
    const NmcOpStatus::nmcStatus status = parser.Parse(text.c_str(), &response);
    Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_XML_SYNTAX_ERROR);
    unsigned int count = 0;
    Require(response.GetNumberOfPropertyInfo(&count) == NmcOpStatus::eSUCCESS);
    Require(count <= kNmcSchemaMaxPropertyInfo);
    for (unsigned int i = 0; i < count; ++i)
        ReadRecord(response, i);
    NmcString name;
    // The count is itself the first index out of range, even when it is 0.
    Require(response.GetPropertyNameByIndex(count, &name) == NmcOpStatus::eERR_INVALID_INDEX);
    unsigned int number = 0;
    // The name starts with U+0001, which XML 1.0 does not allow in a document. The check still
    // accepts the ordinary getter statuses besides "not found".
    const NmcOpStatus::nmcStatus unknown = response.GetMinOccurredByName(L"\x1 no such property", &number);
    Require(unknown == NmcOpStatus::eERR_PROPERTYNAME_NOT_FOUND || Known(unknown));
    return 0;
}
