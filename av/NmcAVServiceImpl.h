#ifndef NMC_AV_SERVICE_IMPL_H
#define NMC_AV_SERVICE_IMPL_H

#include <boost/shared_ptr.hpp>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "NmcOpStatus.h"
#include "NmcSOAPRequest.h"
#include "NmcSOAPResponse.h"
#include "NmcSOAPSender.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcDeviceManager;

// The UPnP errorCode rows of one service, searched before the shared table.
struct NmcAVErrorTable {
    const NmcOpStatus::UPnpErrorStruct* rows;
    size_t count;
};

// Numbers travel as decimal text: "%u" for unsigned and "%d" for signed values
// going out.
std::wstring NmcAVNumberText(unsigned int value);
std::wstring NmcAVNumberText(int value);
// A number coming in, read as atoi reads it (leading blanks, a sign, the digits
// up to the first other character; 0 without digits) but in 64 bits, so that the
// caller keeps the low bits it stores: "4294967295" and "-1" both give 2^32 - 1 in
// 32 unsigned bits, and nothing above 2^31 - 1 saturates.
long long NmcAVReadNumber(const std::wstring& text);
// What a URI argument becomes once parsed as a URL with its host resolved (a
// blocking name look-up): an http or https URL rebuilt from its parts without the
// scheme's default port and with its dot segments resolved; the text unchanged
// when it does not parse or its host does not resolve.
std::wstring NmcAVNormaliseURI(const wchar_t* uri);

// The runner's status for one exchange: the sender's status unless it is eSUCCESS
// or eERR_SOCK_DISCONNECTED, in which case the HTTP code decides: "200" keeps it,
// "500" maps the UPnP errorCode through the service's table and then the shared
// one, "403" is eERR_ACCESS_FORBIDDEN, and any other code from 400 to 599 is
// eERR_HTTP_ERROR, since an answer the device marked as a failure must not read as
// an empty success. Other codes keep the sender's status.
NmcOpStatus::nmcStatus NmcAVRunnerStatus(NmcOpStatus::nmcStatus sent, const NmcSOAPResponse& response,
                                         const NmcAVErrorTable& table);

// One in-argument of an action: its name and text. A null text is refused before
// anything is sent.
struct NmcAVInArgument {
    NmcAVInArgument(const wchar_t* name, const wchar_t* text);
    NmcAVInArgument(const wchar_t* name, const std::wstring& text);
    NmcAVInArgument(const wchar_t* name, unsigned int number);
    NmcAVInArgument(const wchar_t* name, int number);

    const wchar_t* name;
    std::wstring value;
    bool present;
};

// One out-argument of an action and where its value goes; the value is cleared
// when the action fails. A fallback name is read when the answer lacks the name.
struct NmcAVOutArgument {
    enum nmcKind { eTEXT, eUNSIGNED, eSIGNED, eSHORT };

    NmcAVOutArgument(const wchar_t* name, NmcString* text);
    NmcAVOutArgument(const wchar_t* name, unsigned int* number);
    NmcAVOutArgument(const wchar_t* name, int* number, const wchar_t* fallback = nullptr);
    NmcAVOutArgument(const wchar_t* name, short* number);

    const wchar_t* name;
    const wchar_t* fallback;
    nmcKind kind;
    void* target;
};

// The action number of the services whose runner needs none.
const int kNmcNoActionNumber = -1;

// What every AV service implementation has: the timeout, the SOAP request,
// response and sender of the current action, and the action template that fills
// the request, runs it and fills or clears the out-arguments. Handles share one
// implementation by reference count.
//
// One thread at a time runs actions on an implementation; AbortUPnPAction may come
// from any other.
class NmcAVServiceImpl {
public:
    virtual ~NmcAVServiceImpl();
    NmcAVServiceImpl(const NmcAVServiceImpl&) = delete;
    NmcAVServiceImpl& operator=(const NmcAVServiceImpl&) = delete;

    // One more handle refers to the implementation; returns it.
    static NmcAVServiceImpl* Share(NmcAVServiceImpl* impl);
    // One handle less; the last one deletes the implementation.
    static void Release(NmcAVServiceImpl* impl);

    // Cancels the running action, if any; always eSUCCESS.
    NmcOpStatus::nmcStatus AbortUPnPAction();
    // Stored as given, even 0, for every later action.
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);

protected:
    // serviceType is the type name of a standard service ("AVTransport"), version 1.
    NmcAVServiceImpl(const wchar_t* serviceType, const NmcAVErrorTable& errors);

    // The action template: eERR_POINTER_IS_NULL for a null text or out-pointer
    // before anything is sent; otherwise fresh SOAP objects, the IDs of the handle
    // the action is called on, the service type, the action name and the
    // arguments in order; then runAction. On failure every out-argument gets its
    // empty value; on success each is read from the response by name (a missing
    // one reads as empty text or 0).
    NmcOpStatus::nmcStatus invoke(NmcService& handle, const wchar_t* actionName, int actionNumber,
                                  std::initializer_list<NmcAVInArgument> in,
                                  std::initializer_list<NmcAVOutArgument> out);
    // The runner: timeout, beforeSend, the sender, the status mapping, afterSend.
    NmcOpStatus::nmcStatus runAction(int actionNumber);
    // Hooks of a service around the exchange (the ContentDirectory's password and
    // result list); by default they do nothing and keep the status.
    virtual void beforeSend(int actionNumber, NmcSOAPActionRequest& request);
    virtual NmcOpStatus::nmcStatus afterSend(NmcOpStatus::nmcStatus status, const NmcSOAPActionResponse& response);

    // The value of an out-argument of the last response, empty when absent; 1 when
    // present.
    int argumentValue(const wchar_t* name, std::wstring& value) const;
    std::wstring argumentValue(const wchar_t* name) const;

private:
    // eERR_MEMORY_ALLOCATION_ERROR when one of the three cannot be made.
    NmcOpStatus::nmcStatus newSOAPObjects();

    std::atomic<unsigned int> m_references;
    NmcDeviceManager* m_deviceManager;
    const wchar_t* m_serviceType;
    NmcAVErrorTable m_errors;
    unsigned int m_timeout;
    std::unique_ptr<NmcSOAPActionRequest> m_request;
    std::unique_ptr<NmcSOAPActionResponse> m_response;
    // Guards m_sender: an abort takes a reference under it and cancels outside it,
    // so the sender it reaches stays alive while the next action replaces it.
    std::mutex m_senderLock;
    boost::shared_ptr<NmcSOAPSender> m_sender;
};

// A handle's copy or assignment: it refers to the other's implementation, and lets
// go of its own.
template <class Impl>
void NmcAVShareImpl(Impl*& mine, Impl* theirs)
{
    Impl* previous = mine;
    mine = static_cast<Impl*>(NmcAVServiceImpl::Share(theirs));
    NmcAVServiceImpl::Release(previous);
}

#endif
