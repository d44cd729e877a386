#ifndef NMC_VENDOR_STREAM_REQUEST_H
#define NMC_VENDOR_STREAM_REQUEST_H

#include <string>

#include "NmcOpStatus.h"

class NmcTCPConnection;

// The sending half of the streaming HTTP engine: a small HTTP/1.1 client for answers
// whose bodies are read piece by piece over a long time (media streams, event
// streams, thumbnails). It builds one request and sends it on a connection that its
// owner holds; NmcStreamResponse reads the answer from the same connection.
//
// The request goes directly to the URL's host, over TLS for "https", or in mobile
// mode through the remote-access gateway, as the gateway connection manager says.
// Every request asks the server to close the connection after the answer. One
// thread at a time uses an object; it has no lock.
class NmcStreamRequest {
public:
    enum nmcMethod { ePOST = 0, eGET = 1, eHEAD = 2 };
    enum nmcProtocol { eHTTP = 0, eHTTPS = 1, ePROTOCOL_NOT_SET = 2 };

    explicit NmcStreamRequest(NmcTCPConnection* connection);
    ~NmcStreamRequest();
    NmcStreamRequest(const NmcStreamRequest&) = delete;
    NmcStreamRequest& operator=(const NmcStreamRequest&) = delete;

    // Takes the target of the next request. A URL the URL class refuses (a control
    // character, a port outside 1-65535) gives eERR_INVALID_URL and changes nothing; a scheme other than http or https gives
    // eERR_UNKNOWN_URL_SCHEME, forgets the protocol and keeps the old host and path.
    // On success the output receives the parsed URL's text.
    NmcOpStatus::nmcStatus SetURL(const wchar_t* url, std::string* urlText);
    // Stores what the next Send writes: the method, the target form (only the origin
    // form, the path alone, is written, whatever the value), two blocks of complete
    // header lines and the body (sent with ePOST only).
    NmcOpStatus::nmcStatus Setup(nmcMethod method, int targetForm, const std::string& headers1,
                                 const std::string& headers2, const std::string& body);
    // Connects (closing what the connection still held) and sends the request;
    // eERR_REQUEST_INFO_NOT_SET before any Setup.
    NmcOpStatus::nmcStatus Send();
    NmcOpStatus::nmcStatus IsGatewayUsed(bool* used) const;
    NmcOpStatus::nmcStatus GetProtocol(int* protocol) const;
    // Folds a header line (ending with CR LF) longer than kNmcStreamFoldLength onto
    // continuation lines that begin with one space.
    NmcOpStatus::nmcStatus FoldHeaderLine(std::string& line) const;
    // After a failed Send: a device on the local network that refused the connect or
    // let it time out has gone and leaves the device table under the URL's address;
    // through the gateway the fault may lie on the way. A null UUID names no device.
    void ForgetUnreachableDevice(NmcOpStatus::nmcStatus sendStatus, const wchar_t* deviceUUID,
                                 const std::string& urlText) const;

    // The text the last Send built.
    const std::string& GetRequestText() const { return m_requestText; }

private:
    void buildRequestText();

    std::string m_hostText;
    NmcTCPConnection* m_connection;
    nmcMethod m_method;
    nmcProtocol m_protocol;
    int m_targetForm;
    std::string m_path;
    std::string m_headers1;
    std::string m_headers2;
    std::string m_body;
    bool m_setUp;
    std::string m_requestText;
    bool m_gatewayUsed;
};

#endif
