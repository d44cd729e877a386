#ifndef NMC_SOAP_REQUEST_H
#define NMC_SOAP_REQUEST_H

#include <string>
#include <utility>
#include <vector>

#include "NmcDeviceTypes.h"
#include "NmcExport.h"
#include "NmcString.h"
#include "NmcURL.h"

// What any SOAP request carries besides its body: the device (by UDN) and service
// it goes to, where it is posted, its content type, text encoding, response
// timeout and extra header lines. A plain value holder: it checks nothing and
// takes no lock. Only derived requests exist.
class NMC_EXPORT NmcSOAPRequest {
public:
    NmcSOAPRequest(const NmcSOAPRequest& other) = default;
    NmcSOAPRequest& operator=(const NmcSOAPRequest& other) = default;

    // A null text changes nothing.
    void SetUUID(const wchar_t* uuid);
    const NmcString& GetUUID() const;
    void SetServiceId(const wchar_t* serviceId);
    const NmcString& GetServiceId() const;

    void SetServiceType(const nmcServiceType& type);
    // The type of a standard UPnP service: "urn:schemas-upnp-org:service:" + type +
    // ":" + version. Nothing changes when either text is null.
    void SetServiceType(const wchar_t* type, const wchar_t* version);
    const nmcServiceType& GetServiceType() const;

    void SetURL(const NmcURL& url);
    const NmcURL& GetURL() const;

    // The response timeout in seconds (30 unless set).
    void SetTimeout(long seconds);
    long GetTimeout() const;

    // 1 for UTF-8 (the library's own requests), 2 for Shift_JIS.
    int GetEncoding() const;
    const std::wstring& GetContentType() const;

    // Whole header lines, each ending in CR LF, inserted into the request head as
    // they stand; the text is read in the system code page. A null text changes
    // nothing, an empty one removes the lines.
    void SetAdditionalHeaders(const char* headers);
    const NmcString& GetAdditionalHeaders() const;

protected:
    NmcSOAPRequest();
    virtual ~NmcSOAPRequest();

    // Also chooses the matching content type: 2 gives "text/xml; charset=Shift_JIS",
    // any other value "text/xml; charset=\"utf-8\"".
    void SetEncoding(int encoding);
    // A null text changes nothing.
    void SetContentType(const wchar_t* contentType);

private:
    NmcString m_uuid;
    NmcString m_serviceId;
    nmcServiceType m_serviceType;
    NmcURL m_url;
    std::wstring m_contentType;
    int m_encoding;
    long m_timeout;
    NmcString m_additionalHeaders;
};

// One UPnP control action to invoke: the action name and its in-arguments, in the
// order they go into the body. Values are stored XML-escaped (all five markup
// characters), so callers pass plain text; names are stored as given.
class NMC_EXPORT NmcSOAPActionRequest : public NmcSOAPRequest {
public:
    NmcSOAPActionRequest();
    ~NmcSOAPActionRequest() override;
    NmcSOAPActionRequest(const NmcSOAPActionRequest& other) = default;
    NmcSOAPActionRequest& operator=(const NmcSOAPActionRequest& other) = default;

    // A null text changes nothing.
    void SetActionName(const wchar_t* actionName);
    const std::wstring& GetActionName() const;

    // Appends the pair; a name may occur more than once. Nothing changes when
    // either text is null.
    void SetArgument(const wchar_t* name, const wchar_t* value);
    // Replaces the pair at index: 1, or 0 with nothing changed when the index is
    // not below the count.
    int SetArgument(unsigned int index, const std::wstring& name, const std::wstring& value);
    // The name and the stored (escaped) value: 1, or 0 with the outputs untouched
    // when the index is not below the count.
    int GetArgument(unsigned int index, std::wstring& name, std::wstring& value) const;
    unsigned int GetNumberOfArgument() const;
    void ClearArgument();

private:
    std::wstring m_actionName;
    std::vector<std::pair<std::wstring, std::wstring> > m_arguments;
};

#endif
