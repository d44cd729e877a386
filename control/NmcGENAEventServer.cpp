#include "control/NmcGENAEventServer.h"

#include <cstdlib>
#include <string>

#include <boost/make_shared.hpp>

#include "NmcStringUtil.h"
#include "control/NmcControlLimits.h"
#include "control/NmcGENANotifyParser.h"
#include "control/NmcGENATables.h"

namespace {

const char kMethodNotAllowedHead[] = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 18\r\n";
const char kMethodNotAllowedBody[] = "Method Not Allowed";
// Our replies carry no body, and say so: a device that keeps its connection finds
// the end of the reply without waiting for us to close it.
const char kOKHead[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
const char kPreconditionFailedHead[] = "HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n";
const char kBadRequestHead[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n";

extern "C" int NotifyHandler(void* context, NmcHTTPServerConnection* connection)
{
    return static_cast<NmcGENAEventServer*>(context)->HandleNotify(connection);
}

// GENA: SEQ counts the events of a subscription from 0. "0" itself is the initial
// event; any other text that does not read as a non-zero number is not a SEQ.
bool ReadSequenceNumber(const std::string& text, uint32_t* seq)
{
    if (text == "0") {
        *seq = 0;
        return true;
    }
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    *seq = static_cast<uint32_t>(value);
    return value != 0;
}

bool WantsClose(const NmcHTTPServerConnection* connection)
{
    if (*connection->GetVersion() == "HTTP/1.0")
        return true;
    std::string value;
    if (!connection->GetHeaderValue("CONNECTION", &value))
        return false;
    std::string lower;
    m_gStringUtil.MakeLower(lower, value.c_str());
    return lower.find("close") != std::string::npos;
}

}  // namespace

NmcGENAEventServer::NmcGENAEventServer() : m_listening(0) {}

NmcGENAEventServer::~NmcGENAEventServer()
{
    Stop();
}

// The tables and the queue are set while the server does not listen and only read
// by its connections.
int NmcGENAEventServer::SetSubscribeInfoTable(const boost::shared_ptr<NmcGENASubscribeInfoTable>& table)
{
    m_subscribeInfoTable = table;
    return 1;
}

int NmcGENAEventServer::SetCallbackInfoTable(const boost::shared_ptr<NmcGENACallbackInfoTable>& table)
{
    m_callbackInfoTable = table;
    return 1;
}

int NmcGENAEventServer::SetEventQueue(const boost::shared_ptr<NmcGENAEventQueue>& queue)
{
    m_eventQueue = queue;
    return 1;
}

void NmcGENAEventServer::SetSocket(SOCKET sock)
{
    m_httpServer.SetSocket(sock);
}

void NmcGENAEventServer::SetPort(unsigned short port)
{
    m_httpServer.SetPort(port);
}

void NmcGENAEventServer::SetTimeouts(const NmcHTTPServerTimeouts& timeouts)
{
    m_httpServer.SetTimeouts(timeouts);
}

int NmcGENAEventServer::Start()
{
    if (!m_subscribeInfoTable || !m_callbackInfoTable || !m_eventQueue)
        return 0;
    m_httpServer.SetHandlerTable(&m_handlerTable);
    if (!m_httpServer.Open())
        return 0;
    m_listening.store(1);
    return m_httpServer.WaitForStarted(kNmcGENAListenerStartWait);
}

void NmcGENAEventServer::Stop()
{
    m_listening.store(0);
    m_httpServer.Close();
}

unsigned short NmcGENAEventServer::GetPort() const
{
    return m_listening.load() ? m_httpServer.GetPort() : 0;
}

int NmcGENAEventServer::AddCallbackPath(const wchar_t* path)
{
    (void)m_handlerTable.RegisterHandler(boost::make_shared<NmcHTTPHandlerInfo>(path, &NotifyHandler, this));  // 0 only for a null record
    return 1;
}

int NmcGENAEventServer::RemoveCallbackPath(const wchar_t* path)
{
    (void)m_handlerTable.UnregisterHandler(path);  // a path never added is already gone
    return 1;
}

int NmcGENAEventServer::HandleNotify(NmcHTTPServerConnection* connection)
{
    NmcOpStatus::nmcStatus status = NmcOpStatus::eSUCCESS;
    boost::shared_ptr<NmcGENASubscribeInfo> record;
    std::string reply;
    const char* replyBody = "";
    if (*connection->GetMethod() != "NOTIFY") {
        status = NmcOpStatus::eERR_GENA_405_METHOD_NOT_ALLOWED;
        reply = kMethodNotAllowedHead;
        replyBody = kMethodNotAllowedBody;
    } else {
        if (!m_subscribeInfoTable->FindByPath(connection->GetURI()->c_str(), &record) ||
            record->GetState() != NmcGENASubscribeInfo::eGENA_SUBSCRIBED)
            status = NmcOpStatus::eERR_GENA_400_BAD_REQUEST;
        else
            status = m_checker.ValidateNotify(connection, record);
        if (status == NmcOpStatus::eSUCCESS)
            reply = kOKHead;
        else if (status == NmcOpStatus::eERR_GENA_412_PRECONDITION_FAILED)
            reply = kPreconditionFailedHead;
        else
            reply = kBadRequestHead;
    }
    (void)m_gStringUtil.AddAVVersionHeader(reply);         // appends nothing when unset
    (void)m_gStringUtil.AddAVPhysicalUnitInfoHeader(reply);
    reply += "\r\n";
    reply += replyBody;
    // Devices expect the answer at once, before we read the body; a reply that
    // cannot go out leaves the body read below to fail on the same connection.
    (void)connection->Send(reply.data(), static_cast<int>(reply.size()));

    const int length = connection->GetContentLength();
    if (length > kNmcGENAMaxNotifyBody) {
        (void)connection->CloseSocket();  // 0 only when it is closed already
        return 0;
    }
    std::string body;
    if (length > 0) {
        std::string buffer(static_cast<size_t>(length), '\0');
        unsigned int received = 0;
        if (connection->Receive(&buffer[0], static_cast<unsigned int>(length), &received) != NmcOpStatus::eSUCCESS) {
            // Part of a property set is no event; the connection is out of step.
            (void)connection->CloseSocket();
            return 0;
        }
        if (status == NmcOpStatus::eSUCCESS)
            body.assign(buffer.c_str());
    }
    const bool close = WantsClose(connection);
    if (close)
        (void)connection->CloseSocket();
    if (status == NmcOpStatus::eSUCCESS)
        (void)ProcessEvent(connection, body.c_str(), &record);  // a dropped event has been answered already
    return close ? 0 : 1;
}

int NmcGENAEventServer::ProcessEvent(const NmcHTTPServerConnection* connection, const char* body,
                                     boost::shared_ptr<NmcGENASubscribeInfo>* record)
{
    std::wstring path;
    if (m_gStringUtil.ConvertToUNICODE(0, path, connection->GetURI()->c_str()) < 0)
        return 0;
    std::string seqText;
    uint32_t seq = 0;
    if (!connection->GetHeaderValue("SEQ", &seqText) || !ReadSequenceNumber(seqText, &seq))
        return 0;
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    if (NmcGENANotifyParser().Parse(body, seq, &values) != NmcOpStatus::eSUCCESS)
        return 0;

    NmcScopedLock serverGuard(&m_serverLock);
    // The subscription may have gone while the body was read.
    if (!m_subscribeInfoTable->FindByPath(path.c_str(), record))
        return 0;
    (*record)->MergeValues(values.get());
    if (values->empty())
        return 1;
    m_callbackInfoTable->Lock();
    boost::shared_ptr<NmcGENACallbackInfo> callback;
    for (unsigned int i = 0; i < m_callbackInfoTable->GetCount(); ++i) {
        if (!m_callbackInfoTable->GetAtForPath(i, path.c_str(), &callback))
            continue;
        boost::shared_ptr<NmcGENAPropertyMap> wanted = boost::make_shared<NmcGENAPropertyMap>();
        if (callback->m_name.compare(L"*") == 0) {
            *wanted = *values;
        } else {
            const NmcGENAPropertyMap::const_iterator found = values->find(callback->m_name.c_str());
            if (found != values->end())
                wanted->insert(*found);
        }
        if (!wanted->empty())
            (void)m_eventQueue->Push(wanted, callback->m_key);  // always 1
    }
    m_callbackInfoTable->Unlock();
    return 1;
}
