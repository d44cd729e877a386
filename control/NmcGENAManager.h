#ifndef NMC_CONTROL_GENA_MANAGER_H
#define NMC_CONTROL_GENA_MANAGER_H

#include <boost/shared_ptr.hpp>

#include "NmcSingleton.h"
#include "NmcTypes.h"

class NmcGENAEventServer;
class NmcGENASubscribeInfoTable;
class NmcGENACallbackInfoTable;
class NmcGENAEventQueue;

// The process-wide GENA core: the event server that receives NOTIFY requests and
// the tables of subscriptions and callbacks. The device manager creates, starts,
// stops and removes it; only its initialisation and removal call GetInstance and
// RemoveInstance.
class NmcGENAManager : public NmcSingleton<NmcGENAManager> {
public:
    // The instance, or null before GetInstance and after RemoveInstance.
    using NmcSingleton<NmcGENAManager>::GetExistingInstance;
    using NmcSingleton<NmcGENAManager>::RemoveInstance;

    NmcGENAManager(const NmcGENAManager&) = delete;
    NmcGENAManager& operator=(const NmcGENAManager&) = delete;

    // With a listen socket other than INVALID_SOCKET the event server listens on
    // exactly that socket and reports the given port; otherwise it makes a socket
    // of its own. 1 when the event server listens, 0 when it cannot (its port then
    // reads 0).
    int Start(SOCKET listenSocket, unsigned short port);
    // Stops the event server and closes its socket; 1.
    int Stop();
    // Removes every callback record and every subscription record.
    void UnregisterAll();
    // Marks every subscription for a new SUBSCRIBE, after the event server moved to
    // another port; 1.
    int ResubscribeAll();

    // 0 while the event server does not listen.
    unsigned short GetGENAServerPort();
    unsigned int GetNumberOfGENASubscribeInfo();
    unsigned int GetNumberOfGENACallbackInfo();

protected:
    NmcGENAManager();
    virtual ~NmcGENAManager();

private:
    friend class NmcSingleton<NmcGENAManager>;

    boost::shared_ptr<NmcGENAEventServer> m_eventServer;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscribeInfoTable;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    boost::shared_ptr<NmcGENAEventQueue> m_eventQueue;
};

#endif
