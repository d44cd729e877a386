#ifndef NMC_TEST_SCOPED_REPLACEMENT_H
#define NMC_TEST_SCOPED_REPLACEMENT_H

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

// Puts a replacement in the place of one of the library's replaceable collaborators
// (NmcClock, NmcHostLookup, NmcDatagramLayer, NmcRMAPSession...: every class with a
// static Replace) for the life of the object, and puts the one before it back at the
// end. Made without an argument it makes the replacement itself; -> and * reach it.
// The library shares the replacement's ownership, so a worker thread that still
// reads it after the scope ends reads a live object.
//
//     NmcScopedReplacement<NmcClock, NmcFakeClock> clock;
//     clock->Advance(1000);
template <class Interface, class Replacement = Interface>
class NmcScopedReplacement {
public:
    NmcScopedReplacement() : NmcScopedReplacement(boost::make_shared<Replacement>()) {}
    explicit NmcScopedReplacement(const boost::shared_ptr<Replacement>& replacement)
        : m_replacement(replacement), m_previous(Interface::Replace(replacement))
    {
    }
    ~NmcScopedReplacement() { Interface::Replace(m_previous); }
    NmcScopedReplacement(const NmcScopedReplacement&) = delete;
    NmcScopedReplacement& operator=(const NmcScopedReplacement&) = delete;

    Replacement* operator->() const { return m_replacement.get(); }
    Replacement& operator*() const { return *m_replacement; }
    const boost::shared_ptr<Replacement>& Get() const { return m_replacement; }

private:
    const boost::shared_ptr<Replacement> m_replacement;
    const boost::shared_ptr<Interface> m_previous;
};

#endif
