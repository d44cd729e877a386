#ifndef NMC_TRANSPORT_SOCKET_H
#define NMC_TRANSPORT_SOCKET_H

#include "NmcTypes.h"

// One connected stream socket. The TCP connection wraps its connected handle in an
// object of this class, or of the TLS variant, and from then on closes, sends,
// receives and waits only through the object's virtual operations, so that it need
// not care whether the stream is encrypted.
//
// The object does not close its handle when it is destroyed; its owner closes it
// through Close first. One thread at a time uses an object; the only call another
// thread may make is Shutdown, which wakes a thread blocked on the handle.
class NmcSocket {
public:
    NmcSocket();
    explicit NmcSocket(SOCKET handle);
    virtual ~NmcSocket();

    NmcSocket(const NmcSocket&) = delete;
    NmcSocket& operator=(const NmcSocket&) = delete;

    virtual bool IsSSL() const { return false; }
    // Shuts the stream down and closes the handle; true when there was none or the
    // close succeeded.
    virtual bool Close();
    // One read: the bytes delivered (>0), 0 when the peer closed, -1 on error.
    virtual int Receive(char* buffer, int length);
    // True when every byte was sent.
    virtual bool SendAll(const char* data, int length);
    // Waits until bytes (or the peer's close) can be read: >0 readable, 0 when the
    // time ran out, -1 on error. A negative time waits without limit.
    virtual int WaitReadable(int timeoutMilliseconds);
    // Received bytes that the object holds and hands out without reading the socket.
    virtual int Pending() const { return 0; }
    // After WaitReadable reported the socket readable, looks without consuming
    // anything: 1 when bytes can be read, 0 when the peer closed, -1 on error.
    virtual int Peek();

    // Closes a handle already held, then keeps the new one.
    void Attach(SOCKET handle);
    SOCKET GetHandle() const { return m_handle; }
    // Ends both directions of the stream without closing the handle: a thread
    // blocked in a wait or read on it returns, and later reads see the close.
    bool Shutdown();

    int Recv(char* buffer, int length, int flags);
    // One send; the peer's close never raises SIGPIPE.
    int Send(const char* data, int length, int flags);
    // Sends until every byte is gone: the length, or -1 on the first failure.
    int SendLoop(const char* data, int length);

    // poll() on one handle for the given events, going on after a signal with the
    // time that is left: >0 ready, 0 when the time ran out, -1 on error.
    static int WaitFor(SOCKET handle, short events, int timeoutMilliseconds);

protected:
    int m_shutdownMode;
    SOCKET m_handle;
};

#endif
