#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcFuzzStream.h"
#include "NmcHTTPMessage.h"
#include "transport/NmcTCPConnection.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const char* const kMethods[] = {"GET", "HEAD", "SUBSCRIBE", "CONNECT"};

}  // namespace

// A response comes from any device on the network. The first byte chooses the
// request method, the size limit and how the bytes are cut into reads; the rest is
// the server's answer. Besides finding no crash, this checks that the body kept
// never exceeds the limit and that a success has a status line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const char* method = kMethods[control & 3];
    const unsigned long limit = (control & 4) ? 4096 : 0;
    const size_t piece = 1 + (control >> 3);

    NmcTCPConnection connection;
    connection.Attach(new NmcFuzzStream(data + 1, size - 1, piece));
    NmcURL url;
    url.Set(L"http://192.168.0.2:8080/desc.xml", 0);
    NmcHTTPMessage message;
    std::string head;
    std::string body;
    message.SetRequest(method, "HTTP/1.1", &url, nullptr, nullptr, nullptr);
    message.SetResponseHeader(&head);
    message.SetResponseBody(&body);
    message.SetMaxResponseSize(limit);
    const NmcOpStatus::nmcStatus status = message.SendReceive(&connection);

    Check(limit == 0 || body.size() <= limit);
    Check(head.size() <= 64 * 1024);
    Check(message.GetTotalReceivedLength() <= size - 1);
    if (status == NmcOpStatus::eSUCCESS)
        Check(head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0);
    return 0;
}
