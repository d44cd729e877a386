#include "support/NmcSOAPTestSupport.h"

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
    return (response.*reader)(value) ? value : L"<absent>";
}

std::wstring NmcSOAPArgument(const NmcSOAPResponse& response, const wchar_t* name)
{
    std::wstring value;
    return response.GetArgumentValue(name, value) ? value : L"<absent>";
}
