#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcSOAPResponse.h"
#include "control/NmcSOAPEnvelopeBuilder.h"

// Input: the body of a SOAP answer, as the sender hands it to the parse step (up to
// its first NUL), parsed once as a 200 and once as a 500 answer. Whatever the
// bytes, the parse ends with a status; an answer it calls valid has the shape its
// code requires, and the readers agree with the records.

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

void Check(const NmcSOAPActionResponse& response, bool fault)
{
    const NmcSOAPEnvelopeElement& envelope = *response.GetEnvelope();
    Require(envelope.Body.GetCount() == 1 && envelope.encodingStyle.GetCount() == 1);
    std::wstring value;
    if (fault) {
        Require(response.GetErrorCode(value) == 1 && response.GetFaultcode(value) == 1 &&
                response.GetFaultstring(value) == 1);
        return;
    }
    Require(response.GetActionName(value) == 1);
    const unsigned int count = response.GetNumberOfArgument();
    std::wstring name, previous;
    for (unsigned int i = 0; i < count; ++i) {
        Require(response.GetArgument(i, name, value) == 1);
        Require(i == 0 || previous < name);
        std::wstring byName;
        Require(response.GetArgumentValue(name.c_str(), byName) == 1 && byName == value);
        previous = name;
    }
    Require(response.GetArgument(count, name, value) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    nmcServiceType type;
    type.value = L"urn:schemas-upnp-org:service:ContentDirectory:1";
    type.simpleValue = L"ContentDirectory";
    type.version = L"1";
    for (const wchar_t* code : {L"200", L"500"}) {
        NmcSOAPActionResponse response;
        response.SetResponseCode(code);
        response.SetServiceType(type);
        const NmcOpStatus::nmcStatus status = NmcSOAPEnvelopeReader::Parse(body.c_str(), &response);
        Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_XML_SYNTAX_ERROR ||
                status == NmcOpStatus::eERR_SOAP_SYNTAX_ERROR);
        if (status != NmcOpStatus::eERR_XML_SYNTAX_ERROR)
            Require((status == NmcOpStatus::eSUCCESS) == (NmcSOAPEnvelopeReader::Validate(response) == 1));
        if (status == NmcOpStatus::eSUCCESS)
            Check(response, code[0] == L'5');
    }
    return 0;
}
