#ifndef NMC_URL_H
#define NMC_URL_H

#include <memory>
#include <netinet/in.h>

#include "NmcExport.h"
#include "NmcString.h"
#include "NmcWinsockUtil.h"

// A parsed "http://" or "https://" URL (or a bare path): protocol, host name, port,
// path with its query, and the IPv4 socket address of the host when it is, or
// resolves to, a dotted-decimal address. Copies are deep. Not safe for use by two
// threads at once: even the const 8-bit getters change the object.
//
// Text that reaches a URL usually comes from a device, and its parts end up in
// request lines; so every setter drops white space at both ends of its text and
// refuses (result 0) a text with a control character or one longer than
// kNmcMaxURLLength.
class NMC_EXPORT NmcURL {
public:
    NmcURL();
    NmcURL(const NmcURL& other);
    NmcURL& operator=(const NmcURL& other);
    virtual ~NmcURL();

    // Empties every part and zeroes the address.
    void Clear();

    // Parses a whole URL; with resolve set a host name is looked up. 0 for a null or
    // refused text (the URL is then empty), a port outside 1-65535 or a host that
    // does not resolve (the URL is then partly set). The 8-bit forms read the text
    // in the system code page.
    int Set(const wchar_t* text, int resolve);
    int Set(const char* text, int resolve);
    // Normalises the dot segments of the path (the query is left alone).
    int SetPath(const wchar_t* text);
    int SetPath(const char* text);
    int SetHostname(const wchar_t* text, int resolve);
    int SetHostname(const char* text, int resolve);
    // 0, with the text kept, for a port that is not a number from 1 to 65535.
    int SetPort(const wchar_t* text);
    int SetPort(const char* text);

    // Rebuilds the value from the parts; the port is left out when it is the
    // protocol's default.
    void FormalizeValue();
    // Resolves a path reference against this URL's path.
    int AppendPath(const wchar_t* reference);
    // Makes a relative URL absolute against base (an absolute one stays as it is).
    int AddURLBaseToThis(const NmcURL* base);

    const NmcString& GetValue() const { return m_value; }
    const NmcString& GetProtocol() const { return m_protocol; }
    const NmcString& GetHostname() const { return m_hostname; }
    const NmcString& GetPort() const { return m_port; }
    // The path with its query.
    const NmcString& GetPath() const { return m_path; }
    const NmcString& GetQueryString() const { return m_query; }
    const sockaddr_in& GetSockAddrIn() const { return m_address; }

    // 1 when both URLs hold the same IPv4 address; when neither holds one, when
    // their host texts match without regard to ASCII case. An address of 0.0.0.0
    // counts as none, and a URL with an address never matches one without.
    int CompareIPAddress(const NmcURL& other) const;
    // 1 when this URL holds an address and it is this one.
    int CompareIPAddress(const in_addr& address) const;

    // The parts in the system code page. Each pointer stays valid until the same
    // getter is called again or the URL is cleared, assigned or destroyed; null when
    // the text cannot be converted.
    const char* GetCharValue() const;
    const char* GetCharProtocol() const;
    const char* GetCharHostname() const;
    const char* GetCharPort() const;
    const char* GetCharPath() const;
    const char* GetCharQuery() const;

private:
    enum charCopy { eVALUE, ePROTOCOL, eHOSTNAME, ePORT, ePATH, eQUERY, eCHAR_COPY_COUNT };

    const char* charCopyOf(charCopy which, const NmcString& field) const;
    void storePath(const wchar_t* path);
    int holdsAddress() const;

    NmcString m_value;
    NmcString m_protocol;
    NmcString m_hostname;
    NmcString m_port;
    NmcString m_path;
    NmcString m_query;
    sockaddr_in m_address;
    NmcWinsockUtil m_resolver;
    mutable std::unique_ptr<char[]> m_charCopies[eCHAR_COPY_COUNT];
};

#endif
