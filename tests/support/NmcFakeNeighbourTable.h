#ifndef NMC_FAKE_NEIGHBOUR_TABLE_H
#define NMC_FAKE_NEIGHBOUR_TABLE_H

#include <map>
#include <mutex>
#include <string>

#include "platform/NmcNeighbourTable.h"

// A neighbour table that answers from a map and counts what it is asked, so that
// tests resolve hardware addresses without a datagram leaving the machine. A test
// installs it with NmcScopedReplacement<NmcNeighbourTable, NmcFakeNeighbourTable>.
class NmcFakeNeighbourTable : public NmcNeighbourTable {
public:
    int Lookup(const in_addr& host, unsigned char* address, unsigned int* length) override;
    int Provoke(const in_addr& host) override;
    void Wait(unsigned int milliseconds) override;

    // Dotted host to link-layer address bytes.
    void SetEntry(const std::string& host, const std::string& address);
    // The entry that a provoked host gains (after the given number of waits).
    void ResolveOnProvoke(const std::string& host, const std::string& address, int afterWaits = 0);

    int Lookups();
    int Provokes();
    int Waits();

private:
    std::mutex m_lock;  // guards every member below
    std::map<std::string, std::string> m_entries;
    std::map<std::string, std::string> m_onProvoke;
    std::map<std::string, int> m_pendingWaits;
    int m_lookups = 0;
    int m_provokes = 0;
    int m_waits = 0;
};

#endif
