#include "control/NmcGENANotifyChecker.h"

#include <string>

#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "control/NmcControlLimits.h"
#include "control/NmcGENADeviceDirectory.h"
#include "control/NmcGENATables.h"
#include "transport/NmcHTTPServer.h"

namespace {

// A device copies HOST from the CALLBACK we sent, which always names our address
// and port. The header is compared as text and never looked up, so a request that
// reached us through a host name (a rebinding browser) is refused and no outside
// text makes this thread ask the name service.
bool HostMatches(const std::string& host, const NmcURL& callbackURL)
{
    const std::string address = callbackURL.GetCharHostname();
    const std::string port = callbackURL.GetCharPort();
    if (host == address + ":" + port)
        return true;
    return port == "80" && host == address;
}

// A device still counts as known while a search has emptied the device table, as
// long as it holds our subscription: its NOTIFYs in the gap are genuine.
bool DeviceKnown(const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    const NmcOpStatus::nmcStatus status =
        NmcGENADeviceDirectory::Get()->CheckServiceAvailable(record->m_uuid.c_str(), record->m_serviceID.c_str());
    if (status == NmcOpStatus::eSUCCESS)
        return true;
    if (status != NmcOpStatus::eERR_SYNCSEARCHING && status != NmcOpStatus::eERR_ASYNCSEARCHING)
        return false;
    return record->GetState() == NmcGENASubscribeInfo::eGENA_SUBSCRIBED && record->GetSID().size() != 0;
}

// An empty SID is never one a device was granted.
bool SIDMatches(const NmcString& sid, const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    if (sid.size() == 0)
        return false;
    if (record->GetSID().compare(sid.c_str()) == 0)
        return true;
    // The device may send the initial event before its SUBSCRIBE answer has been
    // read and the SID stored: wait for that answer, then look again.
    if (!record->IsSubscribeInFlight())
        return false;
    (void)record->WaitSubscribeSettled(kNmcGENASubscribeInFlightWait);  // the SID decides either way
    return record->GetSID().compare(sid.c_str()) == 0;
}

}  // namespace

NmcGENANotifyChecker::NmcGENANotifyChecker() {}

NmcGENANotifyChecker::~NmcGENANotifyChecker() {}

NmcOpStatus::nmcStatus NmcGENANotifyChecker::ValidateNotify(const NmcHTTPServerConnection* connection,
                                                            const boost::shared_ptr<NmcGENASubscribeInfo>& record)
{
    if (connection == nullptr || !record)
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (!DeviceKnown(record))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    // Only the device we subscribed to may send its events.
    if (!record->GetEventSubURL().CompareIPAddress(connection->GetPeerAddress().sin_addr))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;

    std::string value;
    if (!connection->GetHeaderValue("HOST", &value) || !HostMatches(value, record->GetCallbackURL()))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (!connection->GetHeaderValue("CONTENT-TYPE", &value))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    std::string lower;
    m_gStringUtil.MakeLower(lower, value.c_str());
    // Parameters (a charset) may follow the media type.
    if (lower.compare(0, 8, "text/xml") != 0)
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (!connection->GetHeaderValue("CONTENT-LENGTH", &value))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;

    // UPnP: a NOTIFY with missing NT or NTS is a bad request, one with wrong values
    // or a SID we did not grant fails its precondition.
    if (!connection->GetHeaderValue("NT", &value))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (value != "upnp:event")
        return NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED;
    if (!connection->GetHeaderValue("NTS", &value))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    if (value != "upnp:propchange")
        return NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED;
    NmcString sid;
    if (!connection->GetHeaderValue(L"SID", &sid) || !SIDMatches(sid, record))
        return NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED;
    if (!connection->GetHeaderValue("SEQ", &value))
        return NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
    return NmcOpStatus::eSUCCESS;
}

void NmcGENANotifyChecker::MakeNotifiedVariables(const NmcGENAPropertyMap& values, nmcNotifiedVariable** array,
                                                 unsigned int* count)
{
    *count = static_cast<unsigned int>(values.size());
    *array = nullptr;
    if (values.empty())
        return;
    *array = new nmcNotifiedVariable[values.size()];
    unsigned int i = 0;
    for (const NmcGENAPropertyMap::value_type& entry : values) {
        (*array)[i].name = entry.first.c_str();
        (*array)[i].value = entry.second.m_value.c_str();
        ++i;
    }
}
