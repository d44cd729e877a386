#ifndef NMC_PLATFORM_REPLACEABLE_H
#define NMC_PLATFORM_REPLACEABLE_H

#include <mutex>

#include <boost/shared_ptr.hpp>

// A process-wide collaborator that tests may replace (the clock, host lookup, the
// datagram layer...). Every one is reached the same way: a static Get that returns
// the one in use, and a static Replace that puts another in its place and returns
// the one it replaced. The Default implementation is made on first use, under the
// lock, and comes back when a null replacement is set.
//
// Ownership is shared: a thread that got the collaborator keeps it alive for as long
// as it uses it, so a replacement can be taken out while library threads still run.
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
    // The one replaced; null when none had been made yet.
    boost::shared_ptr<Interface> Replace(const boost::shared_ptr<Interface>& replacement)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        boost::shared_ptr<Interface> previous = m_current;
        m_current = replacement;
        return previous;
    }

private:
    std::mutex m_mutex;  // guards m_current
    boost::shared_ptr<Interface> m_current;
};

// The one slot of the collaborator Interface whose default is Default.
template <class Interface, class Default>
NmcReplaceable<Interface, Default>& NmcReplaceableSlot()
{
    static NmcReplaceable<Interface, Default> slot;
    return slot;
}

// Defines the static Interface::Get and Interface::Replace on that slot; the
// collaborator's own source uses it once.
#define NMC_DEFINE_REPLACEABLE(Interface, Default)                                                      \
    boost::shared_ptr<Interface> Interface::Get()                                                       \
    {                                                                                                   \
        return NmcReplaceableSlot<Interface, Default>().Get();                                          \
    }                                                                                                   \
    boost::shared_ptr<Interface> Interface::Replace(const boost::shared_ptr<Interface>& replacement)   \
    {                                                                                                   \
        return NmcReplaceableSlot<Interface, Default>().Replace(replacement);                           \
    }

#endif
