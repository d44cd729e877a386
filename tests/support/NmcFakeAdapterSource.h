#ifndef NMC_TEST_FAKE_ADAPTER_SOURCE_H
#define NMC_TEST_FAKE_ADAPTER_SOURCE_H

#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/NmcAdapterSource.h"

// Adapters that a test describes, instead of the host's interfaces. Thread-safe:
// a test may change the adapters while a worker reads them.
class NmcFakeAdapterSource : public NmcAdapterSource {
public:
    // An adapter of the given type with its addresses (none: "0.0.0.0") and an
    // optional hardware address of six bytes given as 12 hexadecimal digits.
    static NmcAdapterRecord Adapter(const std::string& name, unsigned int type,
                                    const std::vector<std::string>& addresses, const std::string& mac = "");
    static NmcAdapterRecord Ethernet(const std::string& name, const std::string& address,
                                     const std::string& mac = "");
    static NmcAdapterRecord PPP(const std::string& name, const std::string& address);
    static NmcAdapterRecord Disconnected(const std::string& name, const std::string& mac = "");

    NmcFakeAdapterSource() : m_error(0), m_reads(0) {}
    explicit NmcFakeAdapterSource(const std::vector<NmcAdapterRecord>& adapters)
        : m_adapters(adapters), m_error(0), m_reads(0)
    {
    }

    int GetAdapters(std::vector<NmcAdapterRecord>& adapters) override;

    void SetAdapters(const std::vector<NmcAdapterRecord>& adapters);
    // Later reads fail with the errno value until it is set back to 0.
    void SetError(int error);
    int Reads();

private:
    std::mutex m_mutex;  // guards every field
    std::vector<NmcAdapterRecord> m_adapters;
    int m_error;
    int m_reads;
};

#endif
