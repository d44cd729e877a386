#ifndef NMC_FAKE_VENDOR_DEVICE_H
#define NMC_FAKE_VENDOR_DEVICE_H

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/NmcFakeCMTPPeer.h"
#include "support/NmcLoopbackServer.h"

// A vendor device on 127.0.0.1 for what no Debian package speaks: the ROVA event
// stream and film-roll files. Each connection carries one request; the device
// records it and answers from the script of its path (pieces with the pause before
// each), then closes. A held path keeps the stream open afterwards: the test sends
// more with Push and ends it with EndStream, or the client closes it. A path without
// a script gets 404.
class NmcFakeVendorDevice {
public:
    NmcFakeVendorDevice();
    ~NmcFakeVendorDevice();
    NmcFakeVendorDevice(const NmcFakeVendorDevice&) = delete;
    NmcFakeVendorDevice& operator=(const NmcFakeVendorDevice&) = delete;

    void Serve(const std::string& path, std::vector<NmcScriptStep> steps, bool hold = false);
    // Bytes for the held stream that is open (or the next one).
    void Push(const std::string& bytes);
    // The held stream closes once what was pushed has gone out.
    void EndStream();

    // The head of a 200 answer with the content type and no length: a stream that
    // runs until the device closes it.
    static std::string StreamHead(const std::string& contentType = "application/x-cmtp; charset=UTF-8");
    // The CMTP text of a Subscribe answer, with its SessionID line.
    static std::string SubscribeText(const std::string& sessionID, const std::string& result = "200");
    // A whole answer with a Content-Length body.
    static std::string FileAnswer(const std::string& contentType, const std::string& body);

    std::string URL(const std::string& path) const { return "http://" + m_server.HostPort() + path; }
    std::vector<NmcTestHTTPRequest> Requests() const;
    // The CMTP request in the body of the last POST.
    NmcTestCMTPRequest LastCMTPRequest() const;
    int Connections() const { return m_server.Accepted(); }
    // Held streams that the client closed.
    int ClosedByClient() const { return m_closedByClient.load(); }
    // Held streams open now.
    int OpenStreams() const { return m_openStreams.load(); }

private:
    void serve(NmcTestConnection& connection);
    void hold(NmcTestConnection& connection);

    mutable std::mutex m_lock;  // guards m_routes, m_requests, m_pushed and m_endStream
    std::map<std::string, std::pair<std::vector<NmcScriptStep>, bool>> m_routes;
    std::vector<NmcTestHTTPRequest> m_requests;
    std::deque<std::string> m_pushed;
    bool m_endStream;
    std::atomic<bool> m_stopping;
    std::atomic<int> m_closedByClient;
    std::atomic<int> m_openStreams;
    NmcLoopbackServer m_server;
};

#endif
