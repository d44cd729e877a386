/*
 * Builds an SCPD model from arbitrary bytes and aborts the process when the outcome breaks a rule,
 * which the fuzzer records as a crash. Each input gets a fresh model and loader, so nothing
 * carries over between runs. The status is checked first, and only a successful build goes on to
 * the walk over the version, the actions with their arguments, and the state variables.
 */
#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/NmcSCPDLoader.h"
#include "discovery/NmcServicePropertyImpl.h"

// Input: the body of an SCPD response, as the loader hands it to the parser (up to
// its first NUL). Whatever the bytes, the build ends with a status; a model it calls
// valid must obey every SCPD rule.

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

bool Is(const NmcElementField<std::wstring>& field, const wchar_t* text)
{
    // The count is tested first, so an absent field returns false without being dereferenced. A
    // field given twice fails too, even when its last value matches.
    return field.GetCount() == 1 && *field.GetLast() == text;
}

void CheckValid(const SCPDElement& model)
{
    Require(model.specVersion.GetCount() == 1);
    // The cast lets one comparison cover both ends: a major of -1 would become 4294967295 and
    // fail.
    Require(static_cast<unsigned int>(*model.specVersion.GetLast()->major.GetLast()) <= 1);
    Require(model.serviceStateTable.GetCount() == 1);
    if (model.actionList.GetCount() == 1) {
        const NmcActionList& actions = *model.actionList.GetLast();
        for (unsigned int i = 0; i < actions.GetCount(); ++i) {
            const NmcActionElement& action = *actions.At(i);
            Require(action.name.GetCount() == 1);
            // An action without an argument list is valid, so the walk moves on before GetLast is
            // used.
            if (action.argumentList.GetCount() == 0)
                continue;
            const NmcArgumentList& arguments = *action.argumentList.GetLast();
            for (unsigned int j = 0; j < arguments.GetCount(); ++j) {
                const NmcArgumentElement& argument = *arguments.At(j);
                Require(Is(argument.direction, L"in") || Is(argument.direction, L"out"));
                Require(argument.relatedStateVariable.GetCount() == 1 && argument.retval.GetCount() <= 1);
            }
        }
    }
    const NmcStateTable& variables = *model.serviceStateTable.GetLast();
    for (unsigned int i = 0; i < variables.GetCount(); ++i) {
        const NmcStateVariableElement& variable = *variables.At(i);
        Require(Is(variable.sendEvents, L"yes") || Is(variable.sendEvents, L"no"));
        Require(variable.name.GetCount() == 1 && variable.dataType.GetCount() == 1);
        Require(NmcServicePropertyImpl::FindDataType(variable.dataType.GetLast()->c_str()) >= 0);
        // The sum enforces two rules at once: a list and a range exclude each other (1 + 1 = 2
        // fails), and neither may appear twice.
        Require(variable.allowedValueList.GetCount() + variable.allowedValueRange.GetCount() <= 1);
        if (variable.allowedValueRange.GetCount() == 1) {
            const NmcAllowedValueRangeElement& range = *variable.allowedValueRange.GetLast();
            Require(range.minimum.GetCount() == 1 && range.maximum.GetCount() == 1 && range.step.GetCount() <= 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes have no terminator, and Build takes a bare pointer, so the copy supplies
    // the closing NUL.
    const std::string body(reinterpret_cast<const char*>(data), size);
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    NmcSCPDLoader loader;
    const NmcOpStatus::nmcStatus status = loader.Build(body.c_str(), model);
    Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_XML_SYNTAX_ERROR ||
            status == NmcOpStatus::eERR_SCPD_SYNTAX_ERROR);
    if (status == NmcOpStatus::eSUCCESS)
        CheckValid(*model);
    return 0;
}
