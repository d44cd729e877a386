#ifndef NMC_FAKE_SOAP_DEVICE_H
#define NMC_FAKE_SOAP_DEVICE_H

#include <string>
#include <utility>
#include <vector>

#include "support/NmcCallbackRecorder.h"
#include "support/NmcFakeAdapterSource.h"
#include "support/NmcLoopbackServer.h"
#include "support/NmcScopedReplacement.h"

// One argument of a SOAP action as it went on the wire or comes back: name, text.
typedef std::pair<std::string, std::string> NmcSOAPWireArgument;

// The device manager started on loopback only (the fake adapter source) with one
// fake device "uuid:root" in its table: the description, served by a loopback
// HTTP server, names the standard services given by type name ("ContentDirectory",
// serviceId "urn:upnp-org:serviceId:ContentDirectory"), each with a scripted
// control endpoint that records what it is sent. The device manager is removed
// when the object goes.
class NmcFakeSOAPDevice {
public:
    static const wchar_t kUDN[];

    explicit NmcFakeSOAPDevice(const std::vector<std::string>& serviceNames);
    ~NmcFakeSOAPDevice();
    NmcFakeSOAPDevice(const NmcFakeSOAPDevice&) = delete;
    NmcFakeSOAPDevice& operator=(const NmcFakeSOAPDevice&) = delete;

    // True when the device manager started and the device is in the table.
    bool Ready() const { return m_ready; }
    static std::wstring ServiceId(const std::string& serviceName);

    // The service's control endpoint answers with these in turn, the last again.
    void Script(const std::string& serviceName, const std::vector<NmcTestHTTPResponse>& responses);
    // The requests its control endpoint received, in order.
    std::vector<NmcTestHTTPRequest> Requests(const std::string& serviceName) const;
    // The action name and the arguments, in order, of the last request it received;
    // the values are as they stood in the body (XML-escaped).
    std::string LastAction(const std::string& serviceName) const;
    std::vector<NmcSOAPWireArgument> LastArguments(const std::string& serviceName) const;

    // A 200 answer to the action with the out-arguments (values escaped here).
    static NmcTestHTTPResponse Answer(const std::string& serviceName, const std::string& action,
                                      const std::vector<NmcSOAPWireArgument>& arguments);
    // A 500 UPnP fault with that errorCode text, or without the element.
    static NmcTestHTTPResponse Fault(const std::string& errorCode, bool withCode = true);
    // A bare answer with that status and an empty text/xml body.
    static NmcTestHTTPResponse Status(int code, const std::string& extraHeaders = "");
    // The text escaped for XML, as a device writes it in an element.
    static std::string Escape(const std::string& text);

    NmcTestHTTPServer& Server() { return m_server; }

private:
    static std::string controlPath(const std::string& serviceName);

    NmcScopedReplacement<NmcAdapterSource> m_adapters;
    NmcCallbackRecorder m_recorder;
    NmcTestHTTPServer m_server;
    bool m_ready;
};

#endif
