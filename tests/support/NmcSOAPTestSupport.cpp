/*
 * Shortens the SOAP tests: it builds service types, turns response values into strings that can be
 * compared directly, and sends an action to a device of the rig. A test first asks which rig
 * variable is missing, then names the variable that holds the device's UUID.
 */
#include "support/NmcSOAPTestSupport.h"

#include "NmcSOAPSender.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcTestSupport.h"

nmcServiceType NmcUPnPServiceType(const wchar_t* name, const wchar_t* version)
{
    nmcServiceType type;
    type.value = (std::wstring(L"urn:schemas-upnp-org:service:") + name + L":" + version).c_str();
    type.simpleValue = name;
    type.version = version;
    return type;
}

std::wstring NmcSOAPRead(const NmcSOAPResponse& response, int (NmcSOAPResponse::*reader)(std::wstring&) const)
{
    std::wstring value;
    // The placeholder keeps a missing value apart from one that is present but empty.
    return (response.*reader)(value) ? value : L"<absent>";
}

std::wstring NmcSOAPArgument(const NmcSOAPResponse& response, const wchar_t* name)
{
    std::wstring value;
    return response.GetArgumentValue(name, value) ? value : L"<absent>";
}

std::string NmcMissingRigVariable()
{
    for (const char* variable : {"RIG_CLIENT_IP", "RIG_MINIDLNA_UUID", "RIG_GMEDIARENDER_UUID"}) {
        if (NmcEnvironment(variable).empty())
            return variable;
    }
    return std::string();
}

NmcOpStatus::nmcStatus NmcSendRigAction(const char* uuidVariable, const wchar_t* serviceId, const wchar_t* action,
                                        const NmcSOAPArguments& arguments, NmcSOAPActionResponse& response)
{
    // The environment variable holds the bare UUID; the request wants it with the "uuid:" prefix.
    const std::wstring udn = NmcWide("uuid:" + NmcEnvironment(uuidVariable));
    NmcSOAPActionRequest request;
    request.SetUUID(udn.c_str());
    request.SetServiceId(serviceId);
    request.SetActionName(action);
    // Arguments are set in the order of the vector.
    for (const auto& argument : arguments)
        request.SetArgument(argument.first, argument.second.c_str());
    NmcSOAPSender sender;
    return sender.SendActionRequest(&request, &response);
}
