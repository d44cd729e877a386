/*
 * Plays the event side of a device over a loopback HTTP server, and sends events back to whoever
 * subscribed. Each incoming request goes through answer(), which uses the script a test has set or
 * else DefaultAnswer(). SendNotify() works the other way: it takes the callback address from the
 * requests the server has recorded, so a subscription must have arrived first. The script and the
 * SID counter are shared under m_lock.
 */
#include "NmcFakeGENADevice.h"

#include "support/NmcLoopbackClient.h"

// m_server is declared last, so the lock, script and counter its handler uses are built before it
// and destroyed after it.
NmcFakeGENADevice::NmcFakeGENADevice()
    : m_granted(0), m_server([this](const NmcTestHTTPRequest& request) { return answer(request); })
{
}

std::string NmcFakeGENADevice::EventPath()
{
    return "/event/urn:upnp-org:serviceId:RenderingControl";
}

void NmcFakeGENADevice::SetAnswer(const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answer = answer;
}

std::vector<NmcTestHTTPRequest> NmcFakeGENADevice::Requests(const std::string& method) const
{
    std::vector<NmcTestHTTPRequest> chosen;
    for (const NmcTestHTTPRequest& request : m_server.Requests()) {
        if (request.method == method)
            chosen.push_back(request);
    }
    return chosen;
}

NmcTestHTTPResponse NmcFakeGENADevice::DefaultAnswer(const NmcTestHTTPRequest& request)
{
    std::string sid = request.Header("SID");
    // An empty SID marks a new subscription, which takes the next number; a renewal goes on with
    // the SID it sent.
    if (request.method == "SUBSCRIBE" && sid.empty()) {
        std::lock_guard<std::mutex> lock(m_lock);
        sid = "uuid:sid-" + std::to_string(++m_granted);
    }
    NmcTestHTTPResponse response;
    if (request.method == "SUBSCRIBE")
        response.bytes = "HTTP/1.1 200 OK\r\nSID: " + sid + "\r\nTIMEOUT: Second-1800\r\nContent-Length: 0\r\n\r\n";
    else
        response.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    return response;
}

NmcTestHTTPResponse NmcFakeGENADevice::answer(const NmcTestHTTPRequest& request)
{
    Answer scripted;
    {
        // The script is copied out and called with m_lock free, because it may call
        // DefaultAnswer(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_lock);
        scripted = m_answer;
    }
    return scripted ? scripted(request) : DefaultAnswer(request);
}

std::string NmcFakeGENADevice::SendNotify(const std::string& sid, const std::string& seq,
                                          const std::string& propertySet) const
{
    std::string callback;
    // The last CALLBACK wins, and a renewal without one leaves the earlier address in force.
    for (const NmcTestHTTPRequest& request : m_server.Requests()) {
        if (!request.Header("CALLBACK").empty())
            callback = request.Header("CALLBACK");
    }
    // <http://127.0.0.1:port/path>
    const size_t hostStart = callback.find("//");
    const size_t pathStart = callback.find('/', hostStart + 2);
    const size_t colon = callback.find(':', hostStart + 2);
    if (hostStart == std::string::npos || pathStart == std::string::npos || colon == std::string::npos)
        return "";
    const std::string host = callback.substr(hostStart + 2, pathStart - hostStart - 2);
    const std::string path = callback.substr(pathStart, callback.size() - pathStart - 1);
    const unsigned short port = static_cast<unsigned short>(std::stoi(callback.substr(colon + 1, pathStart - colon - 1)));
    NmcLoopbackClient client;
    if (!client.Connect(port))
        return "";
    client.Send("NOTIFY " + path + " HTTP/1.1\r\nHOST: " + host +
                "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: " + sid +
                "\r\nSEQ: " + seq + "\r\nCONTENT-LENGTH: " + std::to_string(propertySet.size()) + "\r\n\r\n" +
                propertySet);
    return client.ReceiveResponse(8000);
}

std::string NmcFakeGENADevice::PropertySet(const std::vector<std::pair<std::string, std::string> >& variables)
{
    // Names and values go in verbatim, so a value that holds markup must come already escaped.
    std::string set = "<?xml version=\"1.0\"?>\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">";
    for (const auto& variable : variables)
        set += "<e:property><" + variable.first + ">" + variable.second + "</" + variable.first + "></e:property>";
    return set + "</e:propertyset>";
}
