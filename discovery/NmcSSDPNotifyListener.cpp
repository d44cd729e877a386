#include "discovery/NmcSSDPNotifyListener.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "NmcStringUtil.h"
#include "discovery/NmcSSDPPacketQueue.h"
#include "foundation/NmcAdaptersInfo.h"
#include "platform/NmcDatagramLayer.h"

NmcSSDPNotifyListener::NmcSSDPNotifyListener() : m_layer(NmcDatagramLayer::Get()) {}

NmcSSDPNotifyListener::~NmcSSDPNotifyListener()
{
    Stop();
    CloseSockets();
}

void NmcSSDPNotifyListener::SetPacketQueue(const boost::shared_ptr<NmcSSDPPacketQueue>& queue)
{
    m_queue = queue;
}

int NmcSSDPNotifyListener::OpenSockets()
{
    CloseSockets();
    NmcAdaptersInfo adapters;
    adapters.Refresh();
    const unsigned int count = std::min(adapters.GetNumberOfAddresses(), kNmcSSDPMaxInterfaces);
    int everyInterface = 1;
    for (unsigned int i = 0; i < count; ++i) {
        std::string address;
        unsigned int type = 0;
        if (!adapters.GetAddress(i, address, &type) || address == kNmcLoopbackAddress)
            continue;
        Slot& slot = m_slots[i];
        const int error = m_layer->OpenGroupReceiver(kNmcSSDPMulticastAddress, kNmcSSDPPort, address.c_str(),
                                                     &slot.sock);
        if (error != 0) {
            // One interface that cannot join (it went down meanwhile, say) must not
            // keep the listener off the others.
            m_gStringUtil.PrintErrorString(error);
            everyInterface = 0;
            continue;
        }
        slot.interfaceAddress = address;
    }
    return everyInterface;
}

void NmcSSDPNotifyListener::CloseSockets()
{
    for (Slot& slot : m_slots) {
        if (slot.sock == INVALID_SOCKET)
            continue;
        const int error = m_layer->LeaveGroup(slot.sock, kNmcSSDPMulticastAddress, slot.interfaceAddress.c_str());
        if (error != 0)
            m_gStringUtil.PrintErrorString(error);
        m_layer->Close(&slot.sock);
        slot.interfaceAddress.clear();
    }
}

unsigned int NmcSSDPNotifyListener::GetNumberOfSockets() const
{
    return static_cast<unsigned int>(
        std::count_if(std::begin(m_slots), std::end(m_slots), [](const Slot& slot) { return slot.sock != INVALID_SOCKET; }));
}

std::string NmcSSDPNotifyListener::GetSocketInterface(unsigned int index) const
{
    return index < kNmcSSDPMaxInterfaces ? m_slots[index].interfaceAddress : std::string();
}

int NmcSSDPNotifyListener::ListenStep(unsigned int milliseconds)
{
    std::vector<SOCKET> sockets;
    std::vector<Slot*> open;
    for (Slot& slot : m_slots) {
        if (slot.sock != INVALID_SOCKET) {
            sockets.push_back(slot.sock);
            open.push_back(&slot);
        }
    }
    // Without a socket this only waits for the stop, so an empty run never spins.
    std::vector<char> readable;
    const int error = m_layer->Wait(sockets, m_wake.Fd(), milliseconds, readable);
    m_wake.Consume();
    if (error != 0) {
        m_gStringUtil.PrintErrorString(error);
        return 0;
    }
    bool endPass = false;
    for (size_t i = 0; i < open.size() && !endPass; ++i) {
        if (readable[i])
            ReceiveOne(*open[i], &endPass);
    }
    return 1;
}

void NmcSSDPNotifyListener::ReceiveOne(Slot& slot, bool* endPass)
{
    NmcDatagram datagram;
    const int error = m_layer->Receive(slot.sock, kNmcSSDPMaxDatagramBytes, datagram);
    if (error == EAGAIN || error == EINTR)
        return;
    if (error != 0) {
        m_gStringUtil.PrintErrorString(error);
        // A datagram too long, or the ICMP answer to an earlier send, says nothing
        // about this socket; on anything else the others are read in the next pass.
        *endPass = error != EMSGSIZE && error != ECONNREFUSED;
        return;
    }
    if (datagram.truncated || !m_queue || !NmcSSDPStartsWith(datagram.bytes, kNmcSSDPNotifyStart))
        return;
    // The message is the text up to its first NUL, as every reader of it sees it.
    m_queue->PushNotify(datagram.bytes.c_str(), &datagram.sender, eLOCATION_LOCAL);
}

int NmcSSDPNotifyListener::Run()
{
    OpenSockets();
    SetStarted();
    while (IsRunning()) {
        if (!ListenStep(m_wake.Fd() >= 0 ? INFINITE : kNmcSSDPWaitSliceMilliseconds))
            break;
    }
    CloseSockets();
    return 1;
}

int NmcSSDPNotifyListener::Stop()
{
    SetRunning(0);
    m_wake.Set();
    return NmcThread::Stop();
}
