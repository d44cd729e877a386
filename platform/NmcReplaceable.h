#ifndef NMC_PLATFORM_REPLACEABLE_H
#define NMC_PLATFORM_REPLACEABLE_H

#include <mutex>

#include <boost/shared_ptr.hpp>

// A process-wide stand-in for a host interface that tests may replace: the Default
// implementation is made on first use, under the lock, and comes back when a null
// replacement is set.
template <class Interface, class Default>
class NmcReplaceable {
public:
    boost::shared_ptr<Interface> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current)
            m_current.reset(new Default());
        return m_current;
    }
    void Set(const boost::shared_ptr<Interface>& replacement)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current = replacement;
    }

private:
    std::mutex m_mutex;  // guards m_current
    boost::shared_ptr<Interface> m_current;
};

#endif
