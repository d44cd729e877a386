#ifndef NMC_FAKE_GENA_DEVICE_H
#define NMC_FAKE_GENA_DEVICE_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/NmcLoopbackServer.h"

// The eventing side of a device on 127.0.0.1: an event subscription URL that
// answers SUBSCRIBE and UNSUBSCRIBE (scriptable) and records every request, and a
// NOTIFY sender aimed at the CALLBACK the last SUBSCRIBE named. By default each
// fresh SUBSCRIBE is granted "uuid:sid-<n>" (n counting from 1) for "Second-1800",
// a renewal keeps its SID, and UNSUBSCRIBE is answered 200.
class NmcFakeGENADevice {
public:
    using Answer = std::function<NmcTestHTTPResponse(const NmcTestHTTPRequest&)>;

    NmcFakeGENADevice();

    // The location to add the device under in the fake directory; its event URL is
    // EventPath() there.
    std::string Location() const { return m_server.URL("/desc.xml"); }
    static std::string EventPath();
    // Replaces the default answers; null restores them.
    void SetAnswer(const Answer& answer);
    std::vector<NmcTestHTTPRequest> Requests() const { return m_server.Requests(); }
    // The requests of one method ("SUBSCRIBE", "UNSUBSCRIBE").
    std::vector<NmcTestHTTPRequest> Requests(const std::string& method) const;
    // The default answer to a request.
    NmcTestHTTPResponse DefaultAnswer(const NmcTestHTTPRequest& request);

    // Sends one NOTIFY to the callback URL of the last SUBSCRIBE with a CALLBACK and
    // returns the reply ("" without one).
    std::string SendNotify(const std::string& sid, const std::string& seq, const std::string& propertySet) const;
    // A property set with one property per name=value pair.
    static std::string PropertySet(const std::vector<std::pair<std::string, std::string> >& variables);

private:
    NmcTestHTTPResponse answer(const NmcTestHTTPRequest& request);

    mutable std::mutex m_lock;  // guards m_answer and m_granted
    Answer m_answer;
    int m_granted;
    NmcTestHTTPServer m_server;
};

#endif
