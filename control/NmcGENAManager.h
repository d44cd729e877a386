#ifndef NMC_CONTROL_GENA_MANAGER_H
#define NMC_CONTROL_GENA_MANAGER_H

#include <mutex>

#include <boost/shared_ptr.hpp>

#include "NmcTypes.h"

class NmcGENASubscribeThread;
class NmcGENAEventDispatcher;
class NmcGENAEventServer;
class NmcGENASubscribeInfoTable;
class NmcGENACallbackInfoTable;
class NmcGENAEventQueue;

// The process-wide GENA core: the tables of subscriptions, callbacks and queued
// events, and the three active objects that work on them: the subscription
// manager (SUBSCRIBE, renewals, UNSUBSCRIBE), the event server (NOTIFY) and the
// event dispatcher (the application's callbacks). The device manager creates,
// starts, stops and removes it; service objects reach the subscription manager
// through GetExistingInstance.
//
// Stop waits for every running event callback, so neither Stop nor the device
// manager's removal may be called from one: there they only log.
class NmcGENAManager {
public:
    // The instance, created with its objects on the first call.
    static NmcGENAManager* GetInstance();
    // A shared reference to the instance, or null before GetInstance and after
    // RemoveInstance; never creates one. A holder keeps the core alive past a
    // removal that overlaps its call.
    static boost::shared_ptr<NmcGENAManager> GetExistingInstance();
    // Drops the process's reference; the core goes when its last holder lets go.
    static void RemoveInstance();

    NmcGENAManager(const NmcGENAManager&) = delete;
    NmcGENAManager& operator=(const NmcGENAManager&) = delete;
    virtual ~NmcGENAManager();

    // Wires the objects together and starts them. With a listen socket other than
    // INVALID_SOCKET the event server listens on exactly that socket and reports
    // the given port; otherwise it makes a socket of its own. 1 when the event
    // server listens, 0 when it cannot (its port then reads 0); the subscription
    // manager and the dispatcher run in either case.
    int Start(SOCKET listenSocket, unsigned short port);
    // Stops the dispatcher (after every running callback returned), the
    // subscription manager and the event server, which closes its socket; 1.
    int Stop();
    // Removes every callback record, then cancels every subscription whose device
    // is still known and removes every subscription record, on the calling thread.
    void UnregisterAll();
    // Every subscription is cancelled and made afresh with its callback URL
    // resolved again, after the event server moved to another port; 1.
    int ResubscribeAll();

    const boost::shared_ptr<NmcGENASubscribeThread>& GetSubscribeThread() const { return m_subscribeThread; }
    // For tests that look at a subscription's SID and due time.
    const boost::shared_ptr<NmcGENASubscribeInfoTable>& GetSubscribeInfoTable() const { return m_subscribeInfoTable; }
    // 0 while the event server does not listen.
    unsigned short GetGENAServerPort();
    unsigned int GetNumberOfGENASubscribeInfo();
    unsigned int GetNumberOfGENACallbackInfo();

private:
    NmcGENAManager();

    boost::shared_ptr<NmcGENASubscribeThread> m_subscribeThread;
    boost::shared_ptr<NmcGENAEventDispatcher> m_dispatcher;
    boost::shared_ptr<NmcGENAEventServer> m_eventServer;
    boost::shared_ptr<NmcGENASubscribeInfoTable> m_subscribeInfoTable;
    boost::shared_ptr<NmcGENACallbackInfoTable> m_callbackInfoTable;
    boost::shared_ptr<NmcGENAEventQueue> m_eventQueue;

    static std::mutex s_instanceMutex;  // guards s_instance
    static boost::shared_ptr<NmcGENAManager> s_instance;
};

#endif
