/*
 * Puts a fake device into the real device manager and plays its control endpoints over loopback
 * HTTP. The constructor starts the manager, builds a description with the requested services and
 * adds it to the root device table. Script then sets what a service's control path answers, and
 * the library's calls reach that path. Requests, LastAction and LastArguments read back what the
 * server recorded, picking it out by the same path. Answer, Fault and Status only build responses
 * and need no device. Service IDs, types and paths all derive from the service name, so the same
 * name must be used throughout.
 */
#include "support/NmcFakeSOAPDevice.h"

#include <boost/make_shared.hpp>
#include <regex>

#include "NmcDeviceManager.h"
#include "NmcRootDevice.h"
#include "discovery/NmcRootDeviceTable.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "support/NmcDescriptionFixtures.h"

const wchar_t NmcFakeSOAPDevice::kUDN[] = L"uuid:root";

namespace {

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
const char kEnvelopeEnd[] = "</s:Body></s:Envelope>\r\n";

std::string ServiceIdText(const std::string& serviceName)
{
    return "urn:upnp-org:serviceId:" + serviceName;
}

std::string ServiceTypeText(const std::string& serviceName)
{
    return "urn:schemas-upnp-org:service:" + serviceName + ":1";
}

// The body element of the request, with its action name and argument elements.
const std::regex kActionPattern("<u:([A-Za-z_0-9]+) xmlns:u=");
// Relies on the layout of the request body: an argument stands on its own line after three tabs
// and ends with CRLF. The \1 makes the closing tag match the opening one, and the value may be
// empty. Changing the indentation of requests would make LastArguments come back empty.
const std::regex kArgumentPattern("\t\t\t<([A-Za-z_0-9]+)>([^<]*)</\\1>\r\n");

}  // namespace

// The fake adapter source is the first member, so it is in place before Initialize runs. Each
// early return leaves m_ready false, which a test must check through Ready before it uses the
// device.
NmcFakeSOAPDevice::NmcFakeSOAPDevice(const std::vector<std::string>& serviceNames)
    : m_adapters(boost::make_shared<NmcFakeAdapterSource>()), m_ready(false)
{
    if (NmcDeviceManager::GetInstance()->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder) !=
        NmcOpStatus::eSUCCESS)
        return;
    std::string services;
    for (const std::string& name : serviceNames)
        services += NmcServiceXML(ServiceTypeText(name), ServiceIdText(name));
    boost::shared_ptr<NmcRootDevice> root;
    // The description is built in memory, but its location is a URL on m_server, so that the
    // device's address leads to the loopback server.
    if (NmcBuildDescription(NmcSmallDescription("<serviceList>" + services + "</serviceList>"), root,
                            m_server.URL("/desc.xml").c_str()) != NmcOpStatus::eSUCCESS)
        return;
    NmcURL url;
    (void)root->GetLocation(&url);  // fails only for a null pointer
    m_ready = NmcRootDeviceTable::GetInstance()->AddRootDevice(1800, &url, kUDN, root,
                                                               boost::shared_ptr<NmcSSDPPacket>()) == 1;
}

NmcFakeSOAPDevice::~NmcFakeSOAPDevice()
{
    // Runs before the members are destroyed, so the recorder given to Initialize, the server and
    // the fake adapters still exist while the manager shuts down.
    NmcDeviceManager::RemoveInstance();
}

std::wstring NmcFakeSOAPDevice::ServiceId(const std::string& serviceName)
{
    return NmcWide(ServiceIdText(serviceName));
}

// Must agree with the control URL in the description, or scripts and recorded requests would
// belong to a path the library does not call.
std::string NmcFakeSOAPDevice::controlPath(const std::string& serviceName)
{
    return "/control/" + ServiceIdText(serviceName);
}

void NmcFakeSOAPDevice::Script(const std::string& serviceName, const std::vector<NmcTestHTTPResponse>& responses)
{
    m_server.Script(controlPath(serviceName), responses);
}

std::vector<NmcTestHTTPRequest> NmcFakeSOAPDevice::Requests(const std::string& serviceName) const
{
    // Gives a filtered copy; requests that arrive later do not show up in it.
    std::vector<NmcTestHTTPRequest> requests;
    for (const NmcTestHTTPRequest& request : m_server.Requests()) {
        if (request.target == controlPath(serviceName))
            requests.push_back(request);
    }
    return requests;
}

std::string NmcFakeSOAPDevice::LastAction(const std::string& serviceName) const
{
    const std::vector<NmcTestHTTPRequest> requests = Requests(serviceName);
    std::smatch match;
    // Gives an empty string both when nothing was received and when the last body holds no action
    // element. The test for empty must come first, as back() needs an element.
    if (requests.empty() || !std::regex_search(requests.back().body, match, kActionPattern))
        return "";
    return match[1];
}

std::vector<NmcSOAPWireArgument> NmcFakeSOAPDevice::LastArguments(const std::string& serviceName) const
{
    std::vector<NmcSOAPWireArgument> arguments;
    const std::vector<NmcTestHTTPRequest> requests = Requests(serviceName);
    if (requests.empty())
        return arguments;
    // The regex iterators point into this text, so it has to outlive the loop; the local vector
    // keeps it alive, and the pairs hold copies.
    const std::string& body = requests.back().body;
    for (std::sregex_iterator it(body.begin(), body.end(), kArgumentPattern), end; it != end; ++it)
        arguments.emplace_back((*it)[1], (*it)[2]);
    return arguments;
}

std::string NmcFakeSOAPDevice::Escape(const std::string& text)
{
    std::string escaped;
    // Works on one character at a time, so the ampersand of an entity just written is not escaped
    // again. Apostrophes pass unchanged.
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

NmcTestHTTPResponse NmcFakeSOAPDevice::Answer(const std::string& serviceName, const std::string& action,
                                              const std::vector<NmcSOAPWireArgument>& arguments)
{
    std::string body = std::string(kEnvelopeStart) + "<u:" + action + "Response xmlns:u=\"" +
                       ServiceTypeText(serviceName) + "\">";
    // Only the values are escaped; names go in as given and must be valid element names. An empty
    // list gives a response element without children.
    for (const NmcSOAPWireArgument& argument : arguments)
        body += "<" + argument.first + ">" + Escape(argument.second) + "</" + argument.first + ">";
    body += "</u:" + action + "Response>" + kEnvelopeEnd;
    return NmcTestHTTPResponse::Make(200, "OK", body);
}

NmcTestHTTPResponse NmcFakeSOAPDevice::Fault(const std::string& errorCode, bool withCode)
{
    // The code goes in as given, so a test can also send text that is not a number. Without
    // withCode the errorCode argument is ignored and the description stays.
    const std::string code = withCode ? "<errorCode>" + errorCode + "</errorCode>" : "";
    const std::string body = std::string(kEnvelopeStart) +
                             "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                             "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">" +
                             code + "<errorDescription>error</errorDescription></UPnPError></detail></s:Fault>" +
                             kEnvelopeEnd;
    return NmcTestHTTPResponse::Make(500, "Internal Server Error", body);
}

NmcTestHTTPResponse NmcFakeSOAPDevice::Status(int code, const std::string& extraHeaders)
{
    NmcTestHTTPResponse response;
    // The extra headers go in directly before Content-Type, so each needs its own closing CRLF.
    // The empty default adds nothing.
    response.bytes = "HTTP/1.1 " + std::to_string(code) + " Status\r\n" + extraHeaders +
                     "Content-Type: text/xml\r\nContent-Length: 0\r\n\r\n";
    return response;
}
