#include "discovery/NmcSSDPProcessThread.h"

#include "NmcGatewayConnectionManager.h"
#include "NmcStringUtil.h"
#include "discovery/NmcDiscoveryLimits.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "platform/NmcClock.h"

namespace {

uint64_t Now()
{
    return NmcClock::Get()->MonotonicMilliseconds();
}

}  // namespace

NmcSSDPProcessThread::NmcSSDPProcessThread()
    : m_nextDrain(Now() + kNmcSSDPProcessIntervalMilliseconds), m_onThread(false)
{
}

NmcSSDPProcessThread::~NmcSSDPProcessThread()
{
    Stop();
}

void NmcSSDPProcessThread::SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue)
{
    m_queue = queue;
}

int NmcSSDPProcessThread::HandlePacket(const boost::shared_ptr<NmcSSDPPacket>& packet)
{
    if (!packet || !packet->text)
        return 0;
    if (!NmcGatewayConnectionManager::GetInstance()->IsConsistent(packet->locationType))
        return 0;
    NmcSSDPHeaderMap headers;
    if (!m_gStringUtil.ParseHTTPResponseHeader(packet->text->c_str(), nullptr, nullptr, nullptr, &headers))
        return 0;
    // Discovery keeps root-device announcements and root-device replies only.
    const char* target = packet->kind == eSSDP_SEARCH_RESPONSE ? "ST" : "NT";
    if ((packet->kind != eSSDP_NOTIFY && packet->kind != eSSDP_SEARCH_NOTIFY &&
         packet->kind != eSSDP_SEARCH_RESPONSE) ||
        NmcSSDPMessageValidator::ValueOf(headers, target) != kNmcSSDPRootDeviceTarget)
        return 0;
    return m_validator.IsValidMessage(headers, *packet);
}

unsigned int NmcSSDPProcessThread::DrainQueue()
{
    unsigned int handled = 0;
    if (!m_queue)
        return 0;
    // A stop ends the thread's drain between two packets; a test calling this in the
    // thread's place drains the whole queue.
    while (!m_onThread.load() || IsRunning()) {
        const int size = m_queue->GetSize();
        if (size == 0)
            break;
        boost::shared_ptr<NmcSSDPPacket> packet;
        if (m_queue->GetFront(0, packet))
            HandlePacket(packet);
        m_queue->PopFront(1);
        ++handled;
    }
    return handled;
}

unsigned int NmcSSDPProcessThread::ProcessStep()
{
    const uint64_t now = Now();
    if (now < m_nextDrain)
        return static_cast<unsigned int>(m_nextDrain - now);
    DrainQueue();
    m_nextDrain = Now() + kNmcSSDPProcessIntervalMilliseconds;
    return kNmcSSDPProcessIntervalMilliseconds;
}

int NmcSSDPProcessThread::Run()
{
    m_onThread = true;
    SetStarted();
    m_nextDrain = Now() + kNmcSSDPProcessIntervalMilliseconds;
    while (IsRunning()) {
        const unsigned int wait = ProcessStep();
        if (IsRunning())
            SleepSlice(wait);
    }
    m_onThread = false;
    return 1;
}
