#ifndef NMC_TEST_TLS_H
#define NMC_TEST_TLS_H

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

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
    // A new server context with that certificate (the caller frees it). The highest
    // protocol version can be lowered to play an old server: 0 leaves it open.
    SSL_CTX* NewServerContext(Server server, int maxProtocolVersion = 0) const;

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

#endif
