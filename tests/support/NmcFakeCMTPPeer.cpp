/*
 * Acts as a CMTP service on top of a loopback HTTP server. The server passes each POST to answer,
 * which parses the body, records the request and looks up a handler by protocol and method.
 * Handlers build their replies with Answer or AnswerBody. Registration, lookup and recording share
 * one lock, which is released before a handler runs.
 */
#include "support/NmcFakeCMTPPeer.h"

namespace {

const char kLineEnd[] = "\r\n";

}  // namespace

bool NmcParseTestCMTPRequest(const std::string& body, NmcTestCMTPRequest& request)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = body.find(kLineEnd, at);
        if (end == std::string::npos)
            break;
        lines.push_back(body.substr(at, end - at));
        at = end + 2;
    }
    // The body must end exactly at a CR LF, and its last line must be empty. The shortest request
    // has three lines: Request, Method and the empty one.
    if (at != body.size() || lines.size() < 3 || !lines.back().empty())
        return false;
    const std::string& first = lines[0];
    const size_t slash = first.find('/');
    // The prefix holds no slash, so a slash that is found sits at index 8 or later and the
    // subtraction below cannot wrap. "Request S/1.0" has it at 9, which gives protocol "S" and
    // version "1.0".
    if (first.compare(0, 8, "Request ") != 0 || slash == std::string::npos || lines[1].compare(0, 7, "Method:") != 0)
        return false;
    request.protocol = first.substr(8, slash - 8);
    request.version = first.substr(slash + 1);
    request.method = lines[1].substr(7);
    // Starts after the two fixed lines and stops before the closing empty one.
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        // Splitting at the first colon keeps later colons in the value: "a:b:c" is name "a", value
        // "b:c".
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos)
            return false;
        request.arguments.emplace_back(lines[i].substr(0, colon), lines[i].substr(colon + 1));
    }
    return true;
}

std::string NmcTestCMTPRequest::Argument(const std::string& name) const
{
    for (const auto& argument : arguments) {
        if (argument.first == name)
            return argument.second;
    }
    return std::string();
}

bool NmcTestCMTPRequest::HasArgument(const std::string& name) const
{
    for (const auto& argument : arguments) {
        if (argument.first == name)
            return true;
    }
    return false;
}

// The server's callback uses the lock and the handler map. The server is the last member declared,
// so it is built after them and destroyed before them.
NmcFakeCMTPPeer::NmcFakeCMTPPeer(SSL_CTX* tls)
    : m_server([this](const NmcTestHTTPRequest& http) { return answer(http); }, tls)
{
}

void NmcFakeCMTPPeer::On(const std::string& protocol, const std::string& method, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handlers[std::make_pair(protocol, method)] = std::move(handler);
}

NmcTestHTTPResponse NmcFakeCMTPPeer::Answer(const std::string& protocol, const std::string& version,
                                            const std::string& result, const std::string& method,
                                            const Arguments& arguments)
{
    return AnswerBody(ResponseText(protocol, version, result, method, arguments));
}

std::string NmcFakeCMTPPeer::ResponseText(const std::string& protocol, const std::string& version,
                                          const std::string& result, const std::string& method,
                                          const Arguments& arguments)
{
    std::string body = "Response " + protocol + "/" + version + kLineEnd + "Result:" + result + kLineEnd + "Method:"
                       + method + kLineEnd;
    for (const auto& argument : arguments)
        body += argument.first + ":" + argument.second + kLineEnd;
    return body;
}

NmcTestHTTPResponse NmcFakeCMTPPeer::AnswerBody(const std::string& body)
{
    return NmcTestHTTPResponse::Make(200, "OK", body, "application/x-cmtp; charset=UTF-8");
}

void NmcFakeCMTPPeer::OnOther(Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_other = std::move(handler);
}

std::vector<NmcTestCMTPRequest> NmcFakeCMTPPeer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

NmcTestHTTPResponse NmcFakeCMTPPeer::answer(const NmcTestHTTPRequest& http)
{
    NmcTestCMTPRequest request;
    request.http = http;
    // A failed parse may leave some fields filled in, so wellFormed decides whether they count.
    request.wellFormed = http.method == "POST" && NmcParseTestCMTPRequest(http.body, request);
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before any reply is made, so a client that has its answer will find the request
        // in Requests. Malformed requests are recorded too.
        m_requests.push_back(request);
        const auto found = m_handlers.find(std::make_pair(request.protocol, request.method));
        if (!request.wellFormed)
            handler = m_other;
        else if (found != m_handlers.end())
            handler = found->second;
    }
    if (!request.wellFormed)
        return handler ? handler(request) : NmcTestHTTPResponse::Make(400, "Bad Request", "");
    if (!handler)
        return NmcTestHTTPResponse::Make(404, "Not Found", "");
    return handler(request);
}
