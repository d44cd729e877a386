/*
 * Plays a number of UPnP media renderers on one address. Start launches a thread that opens an
 * SSDP socket and an HTTP listener, reports the outcome through a promise and then serves both
 * from one poll loop. A search is answered with a URL under /devN, and a GET on that URL yields
 * the matching description, so both sides must agree on the paths. SendAlive and SendByebye send
 * from the caller's thread through the same UDP socket, and need a successful Start. Stop wakes
 * the loop through a pipe, joins the thread and then closes the descriptors.
 */
#include "support/NmcFakeDevices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>

#include "platform/NmcWideText.h"
#include "support/NmcLoopbackClient.h"
#include "support/NmcNetNamespace.h"

namespace {

const char kGroup[] = "239.255.255.250";
const unsigned short kSSDPPort = 1900;
// Used in both the search answers and the description, so that what a device announces matches
// what it describes.
const char kDeviceType[] = "urn:schemas-upnp-org:device:MediaRenderer:1";
// A MediaRenderer holds these two services at least.
const char kConnectionManagerType[] = "urn:schemas-upnp-org:service:ConnectionManager:1";
const char kRenderingControlType[] = "urn:schemas-upnp-org:service:RenderingControl:1";
// A served head waits at most this long for the request's bytes.
const int kHttpReadMs = 2000;

// Served for both services, whatever their type.
const char kSCPD[] =
    "<?xml version=\"1.0\"?>\n"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
    "<specVersion><major>1</major><minor>0</minor></specVersion>"
    "<actionList><action><name>GetCurrentConnectionIDs</name><argumentList>"
    "<argument><name>ConnectionIDs</name><direction>out</direction>"
    "<relatedStateVariable>CurrentConnectionIDs</relatedStateVariable></argument>"
    "</argumentList></action></actionList>"
    "<serviceStateTable>"
    "<stateVariable sendEvents=\"yes\"><name>CurrentConnectionIDs</name><dataType>string</dataType></stateVariable>"
    "</serviceStateTable></scpd>\n";

// The value of a header line of an SSDP or HTTP head, names in any case.
std::string headerValue(const std::string& head, const std::string& name)
{
    // The colon is part of the comparison, so "ST" does not match a longer name that begins with
    // it. For "st: ssdp:all" the first three characters become "ST:", and the value is "ssdp:all"
    // once the blanks are skipped.
    const std::string wanted = NmcAsciiUpper(name) + ":";
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find("\r\n", start);
        // A last line without CR LF is read up to the end of the text.
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(start, end - start);
        if (NmcAsciiUpper(line.substr(0, wanted.size())) == wanted) {
            size_t first = wanted.size();
            while (first < line.size() && line[first] == ' ')
                ++first;
            return line.substr(first);
        }
        start = end + 2;
    }
    // A missing header and one without a value look the same to the caller.
    return std::string();
}

}  // namespace

NmcFakeDevices::NmcFakeDevices(const NmcNetNamespace* ns, const std::string& address, unsigned int count)
    : m_ns(ns), m_address(address), m_devices(count), m_udp(-1), m_tcp(-1), m_wake{-1, -1}, m_httpPort(0),
      m_searches(0), m_descriptions(0)
{
    for (unsigned int i = 0; i < count; ++i) {
        char uuid[64];
        // The low 16 bits of the process ID keep apart devices of test processes running side by
        // side, and the index in hexadecimal keeps apart those of one object: index 10 ends in
        // "00000000000a".
        snprintf(uuid, sizeof(uuid), "uuid:6e6d6366-616b-6500-%04x-%012x", getpid() & 0xffff, i);
        m_devices[i].uuid = uuid;
    }
}

NmcFakeDevices::~NmcFakeDevices()
{
    Stop();
}

bool NmcFakeDevices::Start()
{
    // Carries the outcome of the setup: empty text for success, otherwise the message kept in
    // m_error.
    std::promise<std::string> made;
    std::future<std::string> result = made.get_future();
    m_thread = std::thread([this, &made] {
        // Linux keeps the network namespace per thread, and a socket stays in the one it was
        // created in. Entering it here, before any socket call, leaves the caller's thread where
        // it was.
        if (m_ns != nullptr && !m_ns->Enter()) {
            made.set_value("cannot enter the namespace");
            return;
        }
        if (pipe2(m_wake, O_CLOEXEC) != 0) {
            made.set_value("pipe failed");
            return;
        }
        m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Lets several sockets share the fixed SSDP port, provided each of them sets the option.
        setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        setsockopt(m_tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        // Bound to the wildcard address, because on Linux a socket bound to its own unicast
        // address does not get datagrams sent to the group.
        sockaddr_in any = {};
        any.sin_family = AF_INET;
        any.sin_port = htons(kSSDPPort);
        // The port stays 0, so the system picks a free one for HTTP, and getsockname reads it back
        // below.
        sockaddr_in own = {};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, m_address.c_str(), &own.sin_addr);
        ip_mreq membership = {};
        inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
        membership.imr_interface = own.sin_addr;
        const unsigned char ttl = 4;
        // Multicast sent from this socket is not looped back to listeners on the same host, so the
        // fakes do not hear their own notifications.
        const unsigned char loop = 0;
        // The chain stops at the first call that fails, so errno still belongs to that call when
        // the message is built.
        if (bind(m_udp, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0 ||
            setsockopt(m_udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0 ||
            setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_IF, &own.sin_addr, sizeof(own.sin_addr)) != 0 ||
            setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) != 0 ||
            setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0) {
            made.set_value(std::string("SSDP socket: ") + strerror(errno));
            return;
        }
        socklen_t length = sizeof(own);
        if (bind(m_tcp, reinterpret_cast<sockaddr*>(&own), sizeof(own)) != 0 || listen(m_tcp, 128) != 0 ||
            getsockname(m_tcp, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
            made.set_value(std::string("HTTP socket: ") + strerror(errno));
            return;
        }
        // Stored before the promise is fulfilled, so Location gives the right port once Start has
        // returned.
        m_httpPort = ntohs(own.sin_port);
        // Success is reported only after listen, so a client may connect as soon as Start returns.
        made.set_value(std::string());
        serve();
    });
    // Blocks until the thread has reported one way or the other.
    m_error = result.get();
    if (!m_error.empty()) {
        // The thread ends by itself after an error. Stop then closes whatever had been opened by
        // that point.
        m_thread.join();
        Stop();
        return false;
    }
    return true;
}

void NmcFakeDevices::Stop()
{
    // Without a pipe the thread did not get as far as serving, so there is nothing to wake.
    if (m_wake[1] >= 0) {
        const char stop = 1;
        if (write(m_wake[1], &stop, 1) < 0)
            perror("fake devices wake");
    }
    // The join comes before the closing, because the serving thread uses these descriptors until
    // it ends.
    if (m_thread.joinable())
        m_thread.join();
    // Setting each one to -1 lets Stop run again, as the destructor does after an explicit Stop.
    for (int* fd : {&m_udp, &m_tcp, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

std::string NmcFakeDevices::Location(unsigned int index) const
{
    // Device 0 gets a path of "/dev0/desc.xml". The port is 0 until Start has succeeded.
    return "http://" + m_address + ":" + std::to_string(m_httpPort) + "/dev" + std::to_string(index) + "/desc.xml";
}

void NmcFakeDevices::SetAnswering(unsigned int index, bool answering)
{
    // Atomic, since the serving thread reads it meanwhile. A silent device ignores searches and
    // gets a 404 over HTTP, but its notifications can still be sent. The index must be below the
    // device count.
    m_devices[index].answering.store(answering);
}

bool NmcFakeDevices::SendAlive(unsigned int index)
{
    return sendNotify(index, "ssdp:alive");
}

bool NmcFakeDevices::SendByebye(unsigned int index)
{
    return sendNotify(index, "ssdp:byebye");
}

bool NmcFakeDevices::sendNotify(unsigned int index, const char* nts)
{
    std::string text = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n";
    // A byebye carries no lifetime, location or server line, as UPnP 1.0 defines it.
    if (strcmp(nts, "ssdp:alive") == 0)
        text += "CACHE-CONTROL: max-age=1800\r\nLOCATION: " + Location(index) +
                "\r\nSERVER: Linux/6 UPnP/1.0 NmcFake/1.0\r\n";
    text += "NT: upnp:rootdevice\r\nNTS: " + std::string(nts) + "\r\nUSN: " + m_devices[index].uuid +
            "::upnp:rootdevice\r\n\r\n";
    sockaddr_in group = {};
    group.sin_family = AF_INET;
    group.sin_port = htons(kSSDPPort);
    inet_pton(AF_INET, kGroup, &group.sin_addr);
    // The serving thread may be answering a search on this socket at the same time.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    return sendto(m_udp, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof(group)) ==
           static_cast<ssize_t>(text.size());
}

void NmcFakeDevices::serve()
{
    for (;;) {
        pollfd entries[3] = {{m_udp, POLLIN, 0}, {m_tcp, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(entries, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the sockets, so a stop takes effect even when more requests are
        // waiting. Any event on the pipe counts, errors included.
        if (entries[2].revents != 0)
            return;
        if (entries[0].revents & POLLIN)
            answerSearch();
        if (entries[1].revents & POLLIN)
            answerHttp();
    }
}

void NmcFakeDevices::answerSearch()
{
    char buffer[2048];
    sockaddr_in sender = {};
    socklen_t length = sizeof(sender);
    const ssize_t n = recvfrom(m_udp, buffer, sizeof(buffer) - 1, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n <= 0)
        return;
    const std::string message(buffer, static_cast<size_t>(n));
    if (message.compare(0, 8, "M-SEARCH") != 0)
        return;
    // Counts every search that arrives, even when no device answers it.
    ++m_searches;
    const std::string st = headerValue(message, "ST");
    std::lock_guard<std::mutex> lock(m_sendMutex);
    for (unsigned int i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i].answering.load())
            continue;
        // UPnP 1.0: ssdp:all is answered once per device and service.
        const std::vector<std::string> all = {"upnp:rootdevice", m_devices[i].uuid, kDeviceType,
                                              kConnectionManagerType, kRenderingControlType};
        // For "ssdp:all" each answering device sends five responses, so two devices send ten. Any
        // other target must equal one of the five exactly and gets one response per device; an
        // unknown one gets none.
        std::vector<std::string> targets;
        if (st == "ssdp:all")
            targets = all;
        else if (std::find(all.begin(), all.end(), st) != all.end())
            targets = {st};
        for (const std::string& target : targets) {
            const std::string response = searchResponse(i, target);
            // Goes straight to the searcher's own address and port, not to the group.
            sendto(m_udp, response.data(), response.size(), 0, reinterpret_cast<sockaddr*>(&sender), length);
        }
    }
}

std::string NmcFakeDevices::searchResponse(unsigned int index, const std::string& st) const
{
    const std::string& uuid = m_devices[index].uuid;
    // A search for the UUID itself has it alone as USN. For the others the target is appended, as
    // in "uuid:...::upnp:rootdevice".
    const std::string usn = st == uuid ? uuid : uuid + "::" + st;
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + Location(index) +
           "\r\nSERVER: Linux/6 UPnP/1.0 NmcFake/1.0\r\nST: " + st + "\r\nUSN: " + usn + "\r\n\r\n";
}

std::string NmcFakeDevices::service(const std::string& base, const char* type, const char* id, const char* name)
{
    // With base "/dev0" and name "cm" the SCPD is at "/dev0/cm.xml", a path answerHttp serves. The
    // control and event paths, such as "/dev0/cm/control", get a 404 there.
    return std::string("<service><serviceType>") + type + "</serviceType><serviceId>urn:upnp-org:serviceId:" + id +
           "</serviceId><SCPDURL>" + base + "/" + name + ".xml</SCPDURL><controlURL>" + base + "/" + name +
           "/control</controlURL><eventSubURL>" + base + "/" + name + "/event</eventSubURL></service>";
}

std::string NmcFakeDevices::description(unsigned int index) const
{
    // Has to fit the "/dev%u/" pattern by which answerHttp finds the device.
    const std::string base = "/dev" + std::to_string(index);
    return "<?xml version=\"1.0\"?>\n"
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion>"
           "<device><deviceType>" +
           std::string(kDeviceType) + "</deviceType><friendlyName>NmcFake " + std::to_string(index) +
           "</friendlyName><manufacturer>nmc tests</manufacturer><modelName>fake renderer</modelName>"
           "<UDN>" +
           m_devices[index].uuid +
           "</UDN><serviceList>" +
           service(base, kConnectionManagerType, "ConnectionManager", "cm") +
           service(base, kRenderingControlType, "RenderingControl", "rc") + "</serviceList></device></root>\n";
}

void NmcFakeDevices::answerHttp()
{
    // One connection is handled at a time on the serving thread, so searches wait until this one
    // is done.
    const int connection = accept4(m_tcp, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    std::string head;
    // Reads until the empty line that ends the head. The size is tested before each read, so the
    // head can pass 8192 by up to 1023 bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
        pollfd entry = {connection, POLLIN, 0};
        // The time limit applies to each wait, so a client that sends in small pieces can take
        // longer in total.
        if (poll(&entry, 1, kHttpReadMs) <= 0)
            break;
        char buffer[1024];
        const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<size_t>(n));
    }
    std::string body;
    const size_t pathStart = head.find(' ');
    // In "GET /dev2/desc.xml HTTP/1.1" the spaces are at 3 and 18, which leaves the 14 characters
    // between them as the path. Without a first space there is no search for a second.
    const size_t pathEnd = pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    if (head.compare(0, 4, "GET ") == 0 && pathEnd != std::string::npos) {
        const std::string path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
        unsigned int index = 0;
        char tail[32] = {0};
        // Both parts must be read: "/dev2/desc.xml" gives index 2 and tail "desc.xml". The width
        // of 31 leaves room for the terminator in tail, and the index is checked before the device
        // is looked up.
        if (sscanf(path.c_str(), "/dev%u/%31s", &index, tail) == 2 && index < m_devices.size() &&
            m_devices[index].answering.load()) {
            if (strcmp(tail, "desc.xml") == 0) {
                body = description(index);
                // Counts descriptions only, not SCPDs, and does so before the bytes are sent.
                ++m_descriptions;
            } else if (strcmp(tail, "cm.xml") == 0 || strcmp(tail, "rc.xml") == 0) {
                body = kSCPD;
            }
        }
    }
    // A body left empty stands for every refusal: an incomplete head, another method, an unknown
    // path or a silent device.
    const std::string response =
        body.empty() ? std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                     : "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    NmcSendAll(connection, response);
    // Each connection carries one request, as the Connection header of the response tells the
    // client.
    close(connection);
}
