#ifndef NMC_TEST_TLS_H
#define NMC_TEST_TLS_H

#include <memory>
#include <string>

#include "support/NmcTestSupport.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

struct NmcServerContextFree {
    void operator()(SSL_CTX* context) const;
};
using NmcServerContext = std::unique_ptr<SSL_CTX, NmcServerContextFree>;

// Certificates made when the test runs (nothing is stored in the repository): a test
// CA and server certificates issued by it, and a second CA that nobody trusts.
class NmcTestCertificates {
public:
    enum Server {
        eGOOD,          // issued by the test CA for "localhost" and 127.0.0.1
        eWRONG_NAME,    // issued by the test CA for "other.example" only
        eUNTRUSTED      // for "localhost" and 127.0.0.1, issued by the untrusted CA
    };

    NmcTestCertificates();
    ~NmcTestCertificates();
    NmcTestCertificates(const NmcTestCertificates&) = delete;
    NmcTestCertificates& operator=(const NmcTestCertificates&) = delete;

    // The test CA's certificate in PEM form, for the client's CA-file setting.
    std::string CAPem() const;
    // A new server context with that certificate. The highest protocol version can
    // be lowered to play an old server: 0 leaves it open.
    NmcServerContext NewServerContext(Server server, int maxProtocolVersion = 0) const;

private:
    EVP_PKEY* m_caKey;
    X509* m_caCert;
    EVP_PKEY* m_otherCAKey;
    X509* m_otherCACert;
    EVP_PKEY* m_serverKey;
    X509* m_goodCert;
    X509* m_wrongNameCert;
    X509* m_untrustedCert;
};

// One set of certificates for the whole test program (making keys takes a while).
NmcTestCertificates& NmcSharedTestCertificates();

// While the object lives, every TLS connection of the library trusts the test CA
// (through the CA-file setting); afterwards the system store alone again.
class NmcTrustTestCA {
public:
    NmcTrustTestCA();
    ~NmcTrustTestCA();
    NmcTrustTestCA(const NmcTrustTestCA&) = delete;
    NmcTrustTestCA& operator=(const NmcTrustTestCA&) = delete;

    // The file that holds the CA certificate.
    std::string Path() const { return m_dir.Path() + "/ca.pem"; }
    bool IsSet() const { return m_set; }

private:
    NmcTempDir m_dir;
    bool m_set;
};

#endif
