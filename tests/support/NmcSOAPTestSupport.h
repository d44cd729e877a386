#ifndef NMC_SOAP_TEST_SUPPORT_H
#define NMC_SOAP_TEST_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "NmcOpStatus.h"
#include "NmcSOAPResponse.h"

// A standard UPnP service type: "urn:schemas-upnp-org:service:" + name + ":" + version.
nmcServiceType NmcUPnPServiceType(const wchar_t* name, const wchar_t* version);

// What a response reader yields, or "<absent>" when it finds nothing.
std::wstring NmcSOAPRead(const NmcSOAPResponse& response, int (NmcSOAPResponse::*reader)(std::wstring&) const);
// The out-argument of the name, or "<absent>".
std::wstring NmcSOAPArgument(const NmcSOAPResponse& response, const wchar_t* name);

// The in-arguments of an action, in order.
typedef std::vector<std::pair<const wchar_t*, std::wstring> > NmcSOAPArguments;

// The first variable of the peer rig with both its peers that is not set (the test is
// not run through "peer-rig.sh exec"); empty when all are set.
std::string NmcMissingRigVariable();
// The action on the rig's device whose UUID the environment variable holds, sent by a
// sender of its own.
NmcOpStatus::nmcStatus NmcSendRigAction(const char* uuidVariable, const wchar_t* serviceId, const wchar_t* action,
                                        const NmcSOAPArguments& arguments, NmcSOAPActionResponse& response);

#endif
