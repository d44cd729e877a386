#ifndef NMC_SOAP_TEST_SUPPORT_H
#define NMC_SOAP_TEST_SUPPORT_H

#include <string>

#include "NmcSOAPResponse.h"

// A standard UPnP service type: "urn:schemas-upnp-org:service:" + name + ":" + version.
nmcServiceType NmcUPnPServiceType(const wchar_t* name, const wchar_t* version);

// What a response reader yields, or "<absent>" when it finds nothing.
std::wstring NmcSOAPRead(const NmcSOAPResponse& response, int (NmcSOAPResponse::*reader)(std::wstring&) const);
// The out-argument of the name, or "<absent>".
std::wstring NmcSOAPArgument(const NmcSOAPResponse& response, const wchar_t* name);

#endif
