/*
 * Simulates address resolution with three maps keyed by dotted host: known entries, entries a host
 * gains when provoked, and the waits still due before it gains them. Lookup reads the first map
 * only; Provoke and Wait move addresses into it from the second. One lock guards the maps and the
 * counters, so the code under test may run on another thread.
 */
#include "support/NmcFakeNeighbourTable.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

std::string Dotted(const in_addr& host)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &host, text, sizeof(text));
    return text;
}

}  // namespace

int NmcFakeNeighbourTable::Lookup(const in_addr& host, unsigned char* address, unsigned int* length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_lookups;
    const std::map<std::string, std::string>::const_iterator entry = m_entries.find(Dotted(host));
    if (entry == m_entries.end())
        return 0;
    // On entry *length is the buffer's capacity, on success the bytes written. An entry that does
    // not fit gives -1 and leaves both untouched.
    if (entry->second.size() > *length)
        return -1;
    std::memcpy(address, entry->second.data(), entry->second.size());
    *length = static_cast<unsigned int>(entry->second.size());
    return 1;
}

int NmcFakeNeighbourTable::Provoke(const in_addr& host)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_provokes;
    const std::string dotted = Dotted(host);
    const std::map<std::string, std::string>::const_iterator pending = m_onProvoke.find(dotted);
    // The find comes first, so that operator[] adds no wait count for a host without a prepared
    // answer. A host with waits left gains nothing here; Wait finishes the job.
    if (pending != m_onProvoke.end() && m_pendingWaits[dotted] == 0)
        m_entries[dotted] = pending->second;
    return 1;
}

// Returns without sleeping; a call counts as one wait whatever its length.
void NmcFakeNeighbourTable::Wait(unsigned int /*milliseconds*/)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_waits;
    for (std::map<std::string, int>::iterator pending = m_pendingWaits.begin(); pending != m_pendingWaits.end();
         ++pending) {
        // Waits before the first provoke do not count down. With afterWaits 2, a provoke adds
        // nothing, the next wait leaves 1, and the one after reaches 0 and adds the entry. A count
        // already at 0 is skipped, so the entry is added here once.
        if (m_provokes != 0 && pending->second > 0 && --pending->second == 0)
            m_entries[pending->first] = m_onProvoke[pending->first];
    }
}

void NmcFakeNeighbourTable::SetEntry(const std::string& host, const std::string& address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[host] = address;
}

void NmcFakeNeighbourTable::ResolveOnProvoke(const std::string& host, const std::string& address, int afterWaits)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onProvoke[host] = address;
    m_pendingWaits[host] = afterWaits;
}

int NmcFakeNeighbourTable::Lookups()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lookups;
}

int NmcFakeNeighbourTable::Provokes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_provokes;
}

int NmcFakeNeighbourTable::Waits()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waits;
}
