#ifndef NMC_SOAP_SENDER_H
#define NMC_SOAP_SENDER_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "NmcDeviceLocationType.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcSOAPRequest.h"
#include "NmcSOAPResponse.h"
#include "NmcURL.h"

class NmcHTTPMessage;

// Invokes UPnP control actions and waits for their answers. The device and the
// service are found through the device manager, whose description gives the
// control URL and the service type; the envelope is posted (again as M-POST when
// the device answers 405), the status and Content-Type are checked and the answer
// is parsed into the response. The sender reports transport and format only: a
// well-formed UPnP fault, and any HTTP code other than 200, 401 and 500, complete
// with eSUCCESS (or eERR_SOCK_DISCONNECTED when the device closed after its
// answer), and the caller reads the code and the errorCode from the response.
//
// One action runs at a time on a sender; another thread may cancel it.
class NMC_EXPORT NmcSOAPSender {
public:
    // What an action returns when it was cancelled at a moment it had no exchange
    // running (before its first exchange or between the POST and the M-POST): it
    // sends nothing more.
    static constexpr NmcOpStatus::nmcStatus kCancelledStatus = NmcOpStatus::eERR_SOCK_DISCONNECTED_DISCONNECT_UPLINK;

    NmcSOAPSender();
    virtual ~NmcSOAPSender();
    NmcSOAPSender(const NmcSOAPSender&) = delete;
    NmcSOAPSender& operator=(const NmcSOAPSender&) = delete;

    // Blocks until the answer, a failure or the request's timeout. The request's URL
    // and service type are replaced by those of the device's description.
    // eERR_POINTER_IS_NULL for a null argument; eERR_UNDEFINED at once while another
    // action of this sender runs; eERR_INVALID_PARAM, before anything is sent, when
    // the action name, an argument name or the service type holds a double quote,
    // '<', '>', '&' or a control character.
    NmcOpStatus::nmcStatus SendActionRequest(NmcSOAPActionRequest* request, NmcSOAPActionResponse* response);
    // One HTTP exchange: the head (ending in its empty line) and body go to the URL,
    // directly or, for a device behind the gateway, over the gateway's control
    // connection. eERR_UNDEFINED at once while an exchange of this sender runs;
    // eERR_AUTH_REQD for a 401; eERR_INVALID_CONTENT_TYPE for a 200 or 500 that is
    // neither text/xml nor application/xml; eERR_POINTER_IS_NULL without method or
    // response. A connect failure to a local device removes it from the device
    // table.
    NmcOpStatus::nmcStatus SendReceive(const char* method, const NmcURL& url, const char* head, const char* body,
                                       long timeout, const char* reserved, NmcDeviceLocationType locationType,
                                       const wchar_t* uuid, NmcSOAPResponse* response);
    // From any thread: breaks off the running action, closing the connection of its
    // exchange, and returns once the sending thread has let go of it; at once when
    // none runs. Always eSUCCESS.
    NmcOpStatus::nmcStatus CancelAction();
    // Writes the response's envelope to the log; 1.
    int PrintResult(const NmcSOAPResponse* response);

private:
    friend class NmcSOAPSenderTestAccess;

    NmcOpStatus::nmcStatus sendActionRequestImpl(NmcSOAPActionRequest* request, NmcSOAPActionResponse* response);
    NmcOpStatus::nmcStatus makeRequestBody(const NmcSOAPActionRequest* request, std::string& body);
    NmcOpStatus::nmcStatus makePOSTRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request,
                                                 std::string& head);
    NmcOpStatus::nmcStatus makeMPOSTRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request,
                                                  std::string& head);
    NmcOpStatus::nmcStatus makeRequestHeader(size_t bodyLength, const NmcSOAPActionRequest* request, bool extended,
                                             std::string& head);
    NmcOpStatus::nmcStatus parse(const char* body, NmcSOAPResponse* response);
    NmcOpStatus::nmcStatus exchange(NmcHTTPMessage* message, NmcDeviceLocationType locationType);
    // 1 when the action may go on to its next exchange; 0 once it was cancelled.
    int isActionGoingOn();
    int newHTTPMessage();
    int deleteHTTPMessage();
    int closeHTTPMessage();

    // Guards m_currentMessage, m_actionRunning and m_cancelled.
    std::mutex m_lock;
    // Told when the message slot empties.
    std::condition_variable m_messageReturned;
    NmcHTTPMessage* m_currentMessage;
    // An action of this sender runs, and whether a cancel has reached it.
    bool m_actionRunning;
    bool m_cancelled;
    // Called, when set, between a POST answered 405 and its M-POST (tests hold the
    // sender there).
    std::function<void()> m_beforeMPOST;
};

#endif
