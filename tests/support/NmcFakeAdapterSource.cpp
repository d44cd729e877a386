/*
 * Builds adapter records and hands them out in place of a host's list. The static helpers all end
 * in Adapter, which fills one record from plain text arguments. GetAdapters serves either a copy
 * of the stored list or the stored error, and SetAdapters and SetError change what later reads
 * see. One mutex covers list, error and read count, so a read sees a whole list, old or new.
 */
#include "support/NmcFakeAdapterSource.h"

#include <cstdlib>

NmcAdapterRecord NmcFakeAdapterSource::Adapter(const std::string& name, unsigned int type,
                                               const std::vector<std::string>& addresses, const std::string& mac)
{
    NmcAdapterRecord adapter;
    adapter.name = name;
    adapter.description = name;
    adapter.type = type;
    adapter.ipAddresses = addresses;
    if (adapter.ipAddresses.empty())
        adapter.ipAddresses.push_back(kNmcNoAddress);
    // Two digits make one byte: "0a1b" gives 0x0a and 0x1b. Empty text gives no bytes, and an odd
    // last digit is left out.
    for (size_t i = 0; i + 1 < mac.size(); i += 2)
        adapter.hardwareAddress.push_back(static_cast<uint8_t>(std::strtoul(mac.substr(i, 2).c_str(), nullptr, 16)));
    return adapter;
}

NmcAdapterRecord NmcFakeAdapterSource::Ethernet(const std::string& name, const std::string& address,
                                                const std::string& mac)
{
    return Adapter(name, kNmcAdapterTypeEthernet, {address}, mac);
}

NmcAdapterRecord NmcFakeAdapterSource::PPP(const std::string& name, const std::string& address)
{
    return Adapter(name, kNmcAdapterTypePPP, {address});
}

NmcAdapterRecord NmcFakeAdapterSource::Disconnected(const std::string& name, const std::string& mac)
{
    return Adapter(name, kNmcAdapterTypeEthernet, {}, mac);
}

int NmcFakeAdapterSource::GetAdapters(std::vector<NmcAdapterRecord>& adapters)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the error check, so failed reads show in Reads too.
    ++m_reads;
    // On an error the caller's vector keeps its earlier content.
    if (m_error != 0)
        return m_error;
    adapters = m_adapters;
    return 0;
}

void NmcFakeAdapterSource::SetAdapters(const std::vector<NmcAdapterRecord>& adapters)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_adapters = adapters;
}

void NmcFakeAdapterSource::SetError(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
}

int NmcFakeAdapterSource::Reads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}
