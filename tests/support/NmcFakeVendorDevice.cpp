/*
 * Serves scripted answers, and streams that a test can feed while they are open. For each
 * connection, serve reads a request, records it, copies the script of its path and plays it; a
 * held path then goes on to hold. That loop polls for the client's close, for pushed bytes and for
 * the end flag. The test thread reaches it through the shared queue and flags, under the lock or
 * as atomics.
 */
#include "support/NmcFakeVendorDevice.h"

namespace {

// How often a held stream looks for pushed bytes and for the client's close.
const int kHoldSliceMilliseconds = 10;

}  // namespace

// The server is the last member, so the lock, maps and flags that serve uses exist before a
// connection can arrive.
NmcFakeVendorDevice::NmcFakeVendorDevice()
    : m_endStream(false),
      m_stopping(false),
      m_closedByClient(0),
      m_openStreams(0),
      m_server([this](NmcTestConnection& connection) { serve(connection); })
{
}

NmcFakeVendorDevice::~NmcFakeVendorDevice()
{
    // Set before the server stops, so that a held stream leaves its loop instead of waiting for
    // its client or for EndStream.
    m_stopping = true;
    m_server.Stop();
}

void NmcFakeVendorDevice::Serve(const std::string& path, std::vector<NmcScriptStep> steps, bool hold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = std::make_pair(std::move(steps), hold);
}

void NmcFakeVendorDevice::Push(const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pushed.push_back(bytes);
}

void NmcFakeVendorDevice::EndStream()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_endStream = true;
}

std::string NmcFakeVendorDevice::StreamHead(const std::string& contentType)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n\r\n";
}

std::string NmcFakeVendorDevice::SubscribeText(const std::string& sessionID, const std::string& result)
{
    return NmcFakeCMTPPeer::ResponseText("ROVA", "1.0", result, "Subscribe", {{"SessionID", sessionID}});
}

std::string NmcFakeVendorDevice::FileAnswer(const std::string& contentType, const std::string& body)
{
    return NmcTestHTTPResponse::Make(200, "OK", body, contentType).bytes;
}

std::vector<NmcTestHTTPRequest> NmcFakeVendorDevice::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

NmcTestCMTPRequest NmcFakeVendorDevice::LastCMTPRequest() const
{
    NmcTestCMTPRequest request;
    std::lock_guard<std::mutex> guard(m_lock);
    // Later POSTs overwrite earlier ones, so the last remains. Without one, the empty body is
    // parsed.
    for (const NmcTestHTTPRequest& http : m_requests) {
        if (http.method == "POST")
            request.http = http;
    }
    request.wellFormed = NmcParseTestCMTPRequest(request.http.body, request);
    return request;
}

void NmcFakeVendorDevice::serve(NmcTestConnection& connection)
{
    NmcTestHTTPRequest request;
    if (!NmcReadTestHTTPRequest(connection, request))
        return;
    std::vector<NmcScriptStep> steps;
    bool held = false;
    {
        // Records the request before the route is known, so those answered with 404 count too. The
        // script is copied so that its pauses run without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        const auto route = m_routes.find(request.target);
        if (route != m_routes.end()) {
            steps = route->second.first;
            held = route->second.second;
        }
    }
    // A held path with no steps is valid: it sends nothing, not even a head, until the test pushes
    // bytes.
    if (steps.empty() && !held) {
        (void)connection.Write(NmcTestHTTPResponse::Make(404, "Not Found", "").bytes);  // the client may be gone
        return;
    }
    // Holds the stream only if the whole script was played.
    if (NmcPlayScript(connection, steps) && held)
        hold(connection);
}

void NmcFakeVendorDevice::hold(NmcTestConnection& connection)
{
    ++m_openStreams;
    for (;;) {
        if (connection.WaitForClientClose(kHoldSliceMilliseconds)) {
            ++m_closedByClient;
            break;
        }
        std::string bytes;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The queue must be empty before the end flag counts: after pushes of "a" and "b" and
            // then EndStream, two turns write them and the third ends the stream. Clearing the
            // flag keeps the next held stream from closing at once.
            if (m_pushed.empty() && m_endStream) {
                m_endStream = false;
                break;
            }
            // Stopping does not wait for the queue; bytes still pushed are dropped.
            if (m_stopping)
                break;
            if (!m_pushed.empty()) {
                bytes = m_pushed.front();
                m_pushed.pop_front();
            }
        }
        // Writes outside the lock, so a slow client does not block Push or Requests. A failed
        // write ends the stream without counting as closed by the client.
        if (!bytes.empty() && !connection.Write(bytes))
            break;
    }
    --m_openStreams;
}
