#ifndef NMC_DEEP_PTR_H
#define NMC_DEEP_PTR_H

#include <memory>

// The private implementation of an exported value class: made with the object,
// copied with it (a copy of its own through T's copy constructor, never a share)
// and deleted with it. The object's layout is one pointer. T may be incomplete
// where the class is declared, so the class declares its constructors, assignment
// and destructor and defines them in its own source, where T is complete (there
// they may be defaulted). No move: an object never gives its implementation away.
template <class T>
class NmcDeepPtr {
public:
    NmcDeepPtr() : m_impl(new T()) {}
    NmcDeepPtr(const NmcDeepPtr& other) : m_impl(new T(*other.m_impl)) {}
    // The copy is made before the old implementation goes; assigning an object to
    // itself leaves it as it is.
    NmcDeepPtr& operator=(const NmcDeepPtr& other)
    {
        if (&other != this)
            m_impl.reset(new T(*other.m_impl));
        return *this;
    }
    ~NmcDeepPtr() = default;

    // Never null. Like a plain pointer, a const object hands out its implementation
    // for change: the device model's builders fill the implementations of objects
    // they hold as const.
    T* get() const { return m_impl.get(); }
    T* operator->() const { return m_impl.get(); }
    T& operator*() const { return *m_impl; }

private:
    std::unique_ptr<T> m_impl;
};

static_assert(sizeof(NmcDeepPtr<struct NmcDeepPtrLayoutProbe>) == sizeof(void*),
              "an exported object holds its implementation in one pointer");

#endif
