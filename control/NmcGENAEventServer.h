#ifndef NMC_CONTROL_GENA_EVENT_SERVER_H
#define NMC_CONTROL_GENA_EVENT_SERVER_H

#include <atomic>

#include <boost/shared_ptr.hpp>

#include "NmcSync.h"
#include "NmcTypes.h"
#include "control/NmcGENANotifyChecker.h"
#include "transport/NmcHTTPServer.h"

class NmcGENASubscribeInfo;
class NmcGENASubscribeInfoTable;
class NmcGENACallbackInfoTable;
class NmcGENAEventQueue;

// Receives the NOTIFY requests that devices send to the callback URLs of the
// library's subscriptions, on the embedded HTTP server. Each subscription's
// callback path is registered in the handler table; a request for any other path
// gets the server's 404. A NOTIFY is checked header by header and answered before
// its body is read, then its property set is merged into the subscription's values
// and queued once for every callback that wants one of the changed variables.
class NmcGENAEventServer {
public:
    NmcGENAEventServer();
    virtual ~NmcGENAEventServer();

    NmcGENAEventServer(const NmcGENAEventServer&) = delete;
    NmcGENAEventServer& operator=(const NmcGENAEventServer&) = delete;

    int SetSubscribeInfoTable(const boost::shared_ptr<NmcGENASubscribeInfoTable>& table);
    int SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table);
    int SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue);

    // A bound TCP socket to listen on; the server closes it in Stop. Without one,
    // Start makes its own on the port (0 means 51493, a busy port steps upwards).
    void SetSocket(SOCKET sock);
    void SetPort(unsigned short port);
    // For the connections accepted afterwards.
    void SetTimeouts(const NmcHTTPServerTimeouts& timeouts);

    // Listens and starts the listener thread: 1 when the listener has started
    // within kNmcGENAListenerStartWait; 0 when the tables and the queue are not all
    // set, listening failed or it has not started yet.
    int Start();
    // Ends the listener and its connections and closes the listen socket.
    void Stop();
    // The port listened on; 0 while the server does not listen.
    unsigned short GetPort() const;

    // Registers (again) or removes the handler of one subscription's callback path; 1.
    int AddCallbackPath(const wchar_t* path);
    int RemoveCallbackPath(const wchar_t* path);

    // Answers one request to a callback path, on its connection's thread: 0 when
    // the connection is to end, else 1.
    int HandleNotify(NmcHTTPServerConnection* connection);
    // Merges an accepted NOTIFY's body into its subscription and queues its events;
    // 0 when it was dropped.
    int ProcessEvent(const NmcHTTPServerConnection* connection, const char* body,
                     boost::shared_ptr<NmcGENASubscribeInfo>* record);

private:
    NmcHTTPServer m_httpServer;
    NmcHTTPHandlerTable m_handlerTable;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscribeInfoTable;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    NmcGENANotifyChecker m_checker;
    boost::shared_ptr<NmcGENAEventQueue> m_eventQueue;
    // Held while an event is merged and queued, so that the NOTIFYs of all
    // subscriptions are merged one at a time and queued in that order.
    NmcCriticalSection m_serverLock;
    std::atomic<int> m_listening;
};

#endif
