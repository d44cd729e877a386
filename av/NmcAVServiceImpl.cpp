/*
 * Carries one UPnP action of an AV service from typed arguments to a SOAP exchange and back.
 * invoke checks the pointers, makes a fresh request, response and sender, and fills the request;
 * runAction sends it between the two hooks, and NmcAVRunnerStatus turns the sender's status and
 * the HTTP code into one result. Store then writes the answer, or empty values after a failure,
 * through the caller's pointers. The sender is shared with an aborting thread, so it is swapped
 * and copied under m_senderLock, while the reference count decides when the implementation is
 * deleted.
 */
#include "av/NmcAVServiceImpl.h"

#include <cstdio>
#include <cwchar>
#include <new>

#include "NmcDeviceManager.h"
#include "NmcStringUtil.h"
#include "NmcURL.h"
#include "av/NmcAVLimits.h"
#include "platform/NmcWideText.h"

namespace {

std::wstring FormatNumber(const char* format, long long value)
{
    // Zero-filled and written one byte short, so the text ends in a zero; the longest 64-bit
    // decimal takes 20 characters.
    char buffer[256] = {};
    (void)snprintf(buffer, sizeof(buffer) - 1, format, value);  // a number always fits
    std::wstring text;
    if (m_gStringUtil.ConvertToUNICODE(0, text, buffer) < 0)
        text.clear();
    return text;
}

bool IsHTTPFailure(long long code)
{
    return code >= 400 && code <= 599;
}

}  // namespace

std::wstring NmcAVNumberText(unsigned int value)
{
    // Widening keeps the value non-negative, so 4294967295 goes out as "4294967295" and not as
    // "-1".
    return FormatNumber("%llu", static_cast<long long>(value));
}

std::wstring NmcAVNumberText(int value)
{
    return FormatNumber("%lld", static_cast<long long>(value));
}

long long NmcAVReadNumber(const std::wstring& text)
{
    return NmcWtoi64(text.c_str());
}

// uri must not be null: when the parse fails, the result is built straight from it.
std::wstring NmcAVNormaliseURI(const wchar_t* uri)
{
    NmcURL url;
    if (url.Set(uri, 1) == 0)
        return uri;
    return url.GetValue().c_str();
}

NmcOpStatus::nmcStatus NmcAVRunnerStatus(NmcOpStatus::nmcStatus sent, const NmcSOAPResponse& response,
                                         const NmcAVErrorTable& table)
{
    // A disconnect goes on to the HTTP code, since an answer may have come in before the socket
    // closed: "500" with errorCode "701" then gives the service's own error. With "200" the
    // disconnect stays the result, and invoke treats it as a failure.
    if (sent != NmcOpStatus::eSUCCESS && sent != NmcOpStatus::eERR_SOCK_DISCONNECTED)
        return sent;
    const std::wstring& code = response.GetResponseCode();
    if (code == L"200")
        return sent;
    if (code == L"500") {
        std::wstring errorCode;
        (void)response.GetErrorCode(errorCode);  // a fault without errorCode reads as empty text
        // Codes are compared as text and the first equal row wins, so a service's row takes
        // precedence over the shared table.
        for (size_t i = 0; i < table.count; ++i) {
            if (errorCode == table.rows[i].errorCode)
                return table.rows[i].status;
        }
        return NmcOpStatus::GetErrorStatus(errorCode.c_str());
    }
    if (code == L"403")
        return NmcOpStatus::eERR_ACCESS_FORBIDDEN;
    // A code that is empty or not a number reads as 0, falls outside 400 to 599 and leaves the
    // sender's status.
    if (IsHTTPFailure(NmcAVReadNumber(code)))
        return NmcOpStatus::eERR_HTTP_ERROR;
    return sent;
}

// Null and empty text differ here: null clears present and makes invoke refuse the call, while
// empty text is sent as an empty argument.
NmcAVInArgument::NmcAVInArgument(const wchar_t* name, const wchar_t* text)
    : name(name), value(text != nullptr ? text : L""), present(text != nullptr)
{
}

NmcAVInArgument::NmcAVInArgument(const wchar_t* name, const std::wstring& text)
    : name(name), value(text), present(true)
{
}

NmcAVInArgument::NmcAVInArgument(const wchar_t* name, unsigned int number)
    : name(name), value(NmcAVNumberText(number)), present(true)
{
}

NmcAVInArgument::NmcAVInArgument(const wchar_t* name, int number)
    : name(name), value(NmcAVNumberText(number)), present(true)
{
}

NmcAVOutArgument::NmcAVOutArgument(const wchar_t* name, NmcString* text)
    : name(name), fallback(nullptr), kind(eTEXT), target(text)
{
}

NmcAVOutArgument::NmcAVOutArgument(const wchar_t* name, unsigned int* number)
    : name(name), fallback(nullptr), kind(eUNSIGNED), target(number)
{
}

NmcAVOutArgument::NmcAVOutArgument(const wchar_t* name, int* number, const wchar_t* fallback)
    : name(name), fallback(fallback), kind(eSIGNED), target(number)
{
}

NmcAVOutArgument::NmcAVOutArgument(const wchar_t* name, short* number)
    : name(name), fallback(nullptr), kind(eSHORT), target(number)
{
}

namespace {

// Stores the value by the argument's kind; numbers keep their low bits.
void Store(const NmcAVOutArgument& argument, const std::wstring& value)
{
    // Empty text reads as 0, which is how invoke clears the numbers. "4294967295" stored in an int
    // gives -1, and "65537" stored in a short gives 1.
    const long long number = NmcAVReadNumber(value);
    switch (argument.kind) {
    case NmcAVOutArgument::eTEXT:
        static_cast<NmcString*>(argument.target)->assign(value.c_str());
        break;
    case NmcAVOutArgument::eUNSIGNED:
        *static_cast<unsigned int*>(argument.target) = static_cast<unsigned int>(number);
        break;
    case NmcAVOutArgument::eSIGNED:
        *static_cast<int*>(argument.target) = static_cast<int>(static_cast<unsigned int>(number));
        break;
    case NmcAVOutArgument::eSHORT:
        *static_cast<short*>(argument.target) = static_cast<short>(static_cast<unsigned short>(number));
        break;
    }
}

}  // namespace

// The count starts at 1 for the handle that makes the object, so that handle owes one Release and
// no Share. serviceType and the error rows are kept as pointers and must outlive the object.
NmcAVServiceImpl::NmcAVServiceImpl(const wchar_t* serviceType, const NmcAVErrorTable& errors)
    : m_references(1),
      m_deviceManager(NmcDeviceManager::GetInstance()),
      m_serviceType(serviceType),
      m_errors(errors),
      m_timeout(kNmcAVDefaultActionTimeoutSeconds)
{
    (void)newSOAPObjects();  // an object that cannot be made now is made again before each action
}

NmcAVServiceImpl::~NmcAVServiceImpl()
{
    m_deviceManager = nullptr;
}

NmcAVServiceImpl* NmcAVServiceImpl::Share(NmcAVServiceImpl* impl)
{
    if (impl != nullptr)
        ++impl->m_references;
    return impl;
}

void NmcAVServiceImpl::Release(NmcAVServiceImpl* impl)
{
    // The atomic decrement hands its own result to the test, so when two handles let go at once
    // just one of them sees 0 and deletes.
    if (impl != nullptr && --impl->m_references == 0)
        delete impl;
}

NmcOpStatus::nmcStatus NmcAVServiceImpl::AbortUPnPAction()
{
    boost::shared_ptr<NmcSOAPSender> sender;
    {
        std::lock_guard<std::mutex> guard(m_senderLock);
        sender = m_sender;
    }
    // The sender is null when the last newSOAPObjects could not allocate it; there is nothing to
    // cancel then.
    if (sender)
        (void)sender->CancelAction();  // always eSUCCESS, and the abort reports success whatever it found
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcAVServiceImpl::SetUPnPActionTimeoutValue(unsigned int seconds)
{
    m_timeout = seconds;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcAVServiceImpl::newSOAPObjects()
{
    // New objects for each action keep the arguments and the answer of the previous one out of
    // this exchange.
    m_request.reset(new (std::nothrow) NmcSOAPActionRequest());
    m_response.reset(new (std::nothrow) NmcSOAPActionResponse());
    boost::shared_ptr<NmcSOAPSender> sender(new (std::nothrow) NmcSOAPSender());
    {
        std::lock_guard<std::mutex> guard(m_senderLock);
        m_sender.swap(sender);
    }
    // The old sender goes here, outside the lock, unless an abort still holds it.
    sender.reset();
    if (!m_request || !m_response || !m_sender)
        return NmcOpStatus::eERR_MEMORY_ALLOCATION_ERROR;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcAVServiceImpl::invoke(NmcService& handle, const wchar_t* actionName, int actionNumber,
                                                std::initializer_list<NmcAVInArgument> in,
                                                std::initializer_list<NmcAVOutArgument> out)
{
    // Both checks return before the storing loop below, so a call refused for a null pointer
    // leaves the caller's out-arguments as they were.
    for (const NmcAVInArgument& argument : in) {
        if (!argument.present)
            return NmcOpStatus::eERR_POINTER_IS_NULL;
    }
    for (const NmcAVOutArgument& argument : out) {
        if (argument.target == nullptr)
            return NmcOpStatus::eERR_POINTER_IS_NULL;
    }
    NmcOpStatus::nmcStatus status = newSOAPObjects();
    if (status == NmcOpStatus::eSUCCESS) {
        // The IDs come from the calling handle and not from a member, because handles that share
        // this implementation may carry different ones.
        NmcString deviceID, serviceID;
        // Both getters always succeed; a handle made without IDs sends empty ones and
        // the sender's device lookup decides.
        (void)handle.GetDeviceID(&deviceID);
        (void)handle.GetServiceID(&serviceID);
        m_request->SetUUID(deviceID.c_str());
        m_request->SetServiceId(serviceID.c_str());
        m_request->SetServiceType(m_serviceType, L"1");
        m_request->SetActionName(actionName);
        for (const NmcAVInArgument& argument : in)
            m_request->SetArgument(argument.name, argument.value.c_str());
        status = runAction(actionNumber);
    }
    // Runs after a failure too: value stays empty, so texts become empty and numbers 0, and no
    // result of an earlier call is left in the caller's variables.
    for (const NmcAVOutArgument& argument : out) {
        std::wstring value;
        if (status == NmcOpStatus::eSUCCESS && argumentValue(argument.name, value) == 0 && argument.fallback)
            (void)argumentValue(argument.fallback, value);  // absent under both names: empty
        Store(argument, value);
    }
    return status;
}

NmcOpStatus::nmcStatus NmcAVServiceImpl::runAction(int actionNumber)
{
    if (m_timeout != kNmcAVDefaultActionTimeoutSeconds)
        m_request->SetTimeout(static_cast<long>(m_timeout));
    beforeSend(actionNumber, *m_request);
    boost::shared_ptr<NmcSOAPSender> sender;
    {
        std::lock_guard<std::mutex> guard(m_senderLock);
        sender = m_sender;
    }
    // Sent without the lock; holding it here would make AbortUPnPAction wait for the very exchange
    // it is meant to cancel.
    const NmcOpStatus::nmcStatus sent = sender->SendActionRequest(m_request.get(), m_response.get());
    return afterSend(NmcAVRunnerStatus(sent, *m_response, m_errors), *m_response);
}

void NmcAVServiceImpl::beforeSend(int, NmcSOAPActionRequest&) {}

NmcOpStatus::nmcStatus NmcAVServiceImpl::afterSend(NmcOpStatus::nmcStatus status, const NmcSOAPActionResponse&)
{
    return status;
}

int NmcAVServiceImpl::argumentValue(const wchar_t* name, std::wstring& value) const
{
    // Cleared first, so that text left from another name cannot pass for this one; without a
    // response the result is 0, as for a missing argument.
    value.clear();
    return m_response ? m_response->GetArgumentValue(name, value) : 0;
}

std::wstring NmcAVServiceImpl::argumentValue(const wchar_t* name) const
{
    std::wstring value;
    (void)argumentValue(name, value);  // a missing argument reads as empty text
    return value;
}
