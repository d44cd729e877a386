/*
 * Makes throwaway certificates in memory with OpenSSL and turns them into TLS server contexts for
 * tests. The constructor builds two self-signed CAs first, because the three server certificates
 * need a CA certificate and key to be signed with; those three share one server key and differ in
 * host names or issuer. NewServerContext picks one of them together with its CA. On the client
 * side, NmcTrustTestCA writes the first CA to a file and points the library's CA-file setting at
 * it, which leaves the second CA unknown.
 */
#include "NmcTestTLS.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "NmcOpStatus.h"
#include "transport/NmcSSLSocket.h"

namespace {

EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr)
        throw std::runtime_error("key generation failed");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    // The context starts uninitialised and X509V3_set_ctx leaves its configuration database
    // pointer alone, so that pointer is cleared separately.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(cert, extension, -1) != 1)
        throw std::runtime_error("certificate extension failed");
    // X509_add_ext stores a copy, so this object still belongs to this function.
    X509_EXTENSION_free(extension);
}

// Issues a certificate for the key; a null issuer makes it self-signed (a CA).
X509* issue(EVP_PKEY* key, const char* commonName, const char* altNames, X509* issuer, EVP_PKEY* issuerKey)
{
    static long serial = 1;
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from an hour ago until a day from now, in seconds, so a small clock difference does
    // not make it "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    // The key must be in place before the extensions, since the "hash" identifier is computed from
    // it.
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (issuer == nullptr) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The "keyid" extension of an issued certificate is copied from this identifier of its CA.
        addExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, altNames);
        addExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    if (X509_sign(cert, issuer != nullptr ? issuerKey : key, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

}  // namespace

NmcTestCertificates::NmcTestCertificates()
{
    m_caKey = newKey();
    m_caCert = issue(m_caKey, "nmc test CA", nullptr, nullptr, nullptr);
    m_otherCAKey = newKey();
    m_otherCACert = issue(m_otherCAKey, "nmc untrusted CA", nullptr, nullptr, nullptr);
    m_serverKey = newKey();
    m_goodCert = issue(m_serverKey, "localhost", "DNS:localhost,IP:127.0.0.1", m_caCert, m_caKey);
    m_wrongNameCert = issue(m_serverKey, "other.example", "DNS:other.example", m_caCert, m_caKey);
    m_untrustedCert = issue(m_serverKey, "localhost", "DNS:localhost,IP:127.0.0.1", m_otherCACert, m_otherCAKey);
}

NmcTestCertificates::~NmcTestCertificates()
{
    X509_free(m_goodCert);
    X509_free(m_wrongNameCert);
    X509_free(m_untrustedCert);
    X509_free(m_caCert);
    X509_free(m_otherCACert);
    EVP_PKEY_free(m_serverKey);
    EVP_PKEY_free(m_caKey);
    EVP_PKEY_free(m_otherCAKey);
}

std::string NmcTestCertificates::CAPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_caCert);
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

void NmcServerContextFree::operator()(SSL_CTX* context) const
{
    SSL_CTX_free(context);
}

NmcServerContext NmcTestCertificates::NewServerContext(Server server, int maxProtocolVersion) const
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    X509* cert = server == eGOOD ? m_goodCert : server == eWRONG_NAME ? m_wrongNameCert : m_untrustedCert;
    X509* chainCA = server == eUNTRUSTED ? m_otherCACert : m_caCert;
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, m_serverKey);
    // The context takes over the reference passed to SSL_CTX_add_extra_chain_cert. The extra one
    // keeps the CA alive for this object and its destructor.
    X509_up_ref(chainCA);
    SSL_CTX_add_extra_chain_cert(context, chainCA);
    if (maxProtocolVersion != 0) {
        // An old server: also let the library's security level allow what it speaks.
        SSL_CTX_set_security_level(context, 0);
        // Zero means the lowest version the library supports, so only the upper end is limited.
        SSL_CTX_set_min_proto_version(context, 0);
        SSL_CTX_set_max_proto_version(context, maxProtocolVersion);
    }
    return NmcServerContext(context);
}

NmcTestCertificates& NmcSharedTestCertificates()
{
    static NmcTestCertificates certificates;
    return certificates;
}

NmcTrustTestCA::NmcTrustTestCA()
{
    m_dir.WriteFile("ca.pem", NmcSharedTestCertificates().CAPem());
    m_set = NmcTLSContext::SetCAFile(Path().c_str()) == NmcOpStatus::eSUCCESS;
}

// The body runs before m_dir is destroyed, so the setting stops naming the file first.
NmcTrustTestCA::~NmcTrustTestCA()
{
    // Back to the system's trust store, which fails only when OpenSSL cannot make a
    // context at all; nothing is left to restore then.
    (void)NmcTLSContext::SetCAFile(nullptr);
}
