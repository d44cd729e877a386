#ifndef NMC_TRANSPORT_SSL_SOCKET_H
#define NMC_TRANSPORT_SSL_SOCKET_H

#include <cstddef>
#include <memory>

#include "NmcOpStatus.h"
#include "transport/NmcSocket.h"

typedef struct ssl_st SSL;

// The process-wide TLS client settings: one client context that trusts the system's
// CA store and, when the application names one, the certificates of a CA file.
// Every connection speaks TLS 1.2 or newer with the library's default cipher suites.
class NmcTLSContext {
public:
    // Names a PEM file whose CA certificates are trusted besides the system store;
    // null or an empty path goes back to the system store alone. A file that cannot
    // be read gives eERR_INVALID_PARAM and leaves the setting as it was.
    static NmcOpStatus::nmcStatus SetCAFile(const char* path);
    // A new client session on the current context; null when none can be made.
    static SSL* NewSession();
};

// The client side of a TLS connection over a connected socket. The handshake, every
// read and every write keep to a deadline: the socket is non-blocking underneath,
// and a renegotiation the server starts runs within the read that meets it.
class NmcSSLSocket : public NmcSocket {
public:
    enum ConnectResult {
        eTLS_CONNECTED = 0,
        eTLS_HANDSHAKE_TIMEOUT = 1,
        eTLS_HANDSHAKE_FAILED = 2
    };

    NmcSSLSocket();
    // Frees the session; the handle stays open (Close closes it).
    ~NmcSSLSocket() override;

    // Runs the handshake on the connected socket within the time given. The server
    // must present a chain to a trusted CA for the host name (a DNS name, checked
    // with SNI, or an IP address).
    ConnectResult Connect(SOCKET handle, unsigned int timeoutMilliseconds, const char* hostName);

    bool IsSSL() const override { return true; }
    // Sends the close notification when the session is sound, then closes.
    bool Close() override;
    // Decrypted bytes (>0); 0 when the server closed the session or the stream
    // ended between records, or no session exists; -1 on error, also for a stream
    // cut inside a record.
    int Receive(char* buffer, int length) override;
    bool SendAll(const char* data, int length) override;
    // Readable means that decrypted bytes wait, or that the session's end is known
    // (the next Receive reports it).
    int WaitReadable(int timeoutMilliseconds) override;
    int Pending() const override;
    int Peek() override;

private:
    enum ReadState { eREAD_OPEN, eREAD_CLOSED, eREAD_FAILED };

    // Reads the next record into the plaintext buffer: 1 when bytes or the end of
    // the session are there, 0 when the time ran out, -1 when waiting failed.
    int fill(int timeoutMilliseconds);
    int copyPending(char* buffer, int length);

    SSL* m_ssl;
    bool m_sessionUsable;
    ReadState m_readState;
    std::unique_ptr<char[]> m_plaintext;
    size_t m_plaintextSize;
    size_t m_plaintextOffset;
};

#endif
