#ifndef NMC_CONTROL_GENA_EVENT_SERVER_H
#define NMC_CONTROL_GENA_EVENT_SERVER_H

#include <atomic>

#include "NmcTypes.h"
#include "transport/NmcHTTPServer.h"

// Receives the NOTIFY requests that devices send to the callback URLs of the
// library's subscriptions, on the embedded HTTP server. Each subscription's
// callback path is registered in the handler table; a request for any other path
// gets the server's 404.
class NmcGENAEventServer {
public:
    NmcGENAEventServer();
    virtual ~NmcGENAEventServer();

    NmcGENAEventServer(const NmcGENAEventServer&) = delete;
    NmcGENAEventServer& operator=(const NmcGENAEventServer&) = delete;

    // A bound TCP socket to listen on; the server closes it in Stop. Without one,
    // Start makes its own on the port (0 means 51493, a busy port steps upwards).
    void SetSocket(SOCKET sock);
    void SetPort(unsigned short port);

    // Listens and starts the listener thread: 1 when the listener has started
    // within kNmcGENAListenerStartWait, 0 when listening failed or it has not
    // started yet.
    int Start();
    // Ends the listener and its connections and closes the listen socket.
    void Stop();
    // The port listened on; 0 while the server does not listen.
    unsigned short GetPort() const;

private:
    NmcHTTPHandlerTable m_handlerTable;
    NmcHTTPServer m_httpServer;
    std::atomic<int> m_listening;
};

#endif
