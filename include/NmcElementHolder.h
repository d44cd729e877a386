#ifndef NMC_ELEMENT_HOLDER_H
#define NMC_ELEMENT_HOLDER_H

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

// The value of one child element of a parsed document with the number of times it
// occurred, so that an absent element (count 0) differs from an empty one and a
// validator can require an element once or at most once. Each Set replaces the
// value and adds to the count; readers test the count and read the last value.
template <typename T>
class NmcElementHolder {
public:
    NmcElementHolder() : m_count(0) {}
    virtual ~NmcElementHolder() {}

    virtual void Clear()
    {
        m_count = 0;
        m_first.reset();
        m_last.reset();
    }

    // Text instance: a shared copy of the NUL-terminated text (null counts as empty).
    void Set(const wchar_t* text) { SetShared(boost::make_shared<T>(text != nullptr ? text : L"")); }
    // Integer instance.
    void Set(int value) { SetShared(boost::make_shared<T>(value)); }
    // The record is shared, not copied.
    void SetShared(const boost::shared_ptr<T>& value)
    {
        m_first = value;
        m_last = m_first;
        ++m_count;
    }

    unsigned int GetCount() const { return m_count; }
    // After a Set both designate the newest value; empty while the count is 0.
    const boost::shared_ptr<T>& GetFirst() const { return m_first; }
    const boost::shared_ptr<T>& GetLast() const { return m_last; }

private:
    unsigned int m_count;
    boost::shared_ptr<T> m_first;
    boost::shared_ptr<T> m_last;
};

// The form of a holder used as a field of a parsed record.
template <typename T>
class NmcElementField : public NmcElementHolder<T> {
public:
    NmcElementField() { this->Clear(); }
    ~NmcElementField() override {}
};

// The values of a repeated element, one holder per occurrence in document order.
// Copies share the items.
template <typename T>
class NmcElementList {
public:
    typedef std::vector<boost::shared_ptr<NmcElementHolder<T> > > Items;

    NmcElementList() : m_items(boost::make_shared<Items>()) {}

    // Text instance: a holder with a shared copy of the text.
    void Append(const wchar_t* text)
    {
        boost::shared_ptr<NmcElementHolder<T> > holder = boost::make_shared<NmcElementHolder<T> >();
        holder->Set(text);
        m_items->push_back(holder);
    }
    // A holder that shares the record.
    void AppendShared(const boost::shared_ptr<T>& value)
    {
        boost::shared_ptr<NmcElementHolder<T> > holder = boost::make_shared<NmcElementHolder<T> >();
        holder->SetShared(value);
        m_items->push_back(holder);
    }

    // Empties the items in place, so every copy that shares them sees the list empty.
    void Clear() { m_items->clear(); }

    unsigned int GetCount() const { return static_cast<unsigned int>(m_items->size()); }
    // The value of item index, or an empty value when there is no such item.
    const boost::shared_ptr<T>& At(unsigned int index) const
    {
        if (index < m_items->size())
            return (*m_items)[index]->GetLast();
        return m_empty;
    }

private:
    boost::shared_ptr<Items> m_items;
    boost::shared_ptr<T> m_empty;
};

// The allowed values of a state variable or vendor schema property, in document order.
typedef NmcElementList<std::wstring> NmcAllowedValueList;

// An allowed-value range; the texts are not read as numbers.
struct NmcAllowedValueRangeElement {
    NmcElementField<std::wstring> minimum;
    NmcElementField<std::wstring> maximum;
    NmcElementField<std::wstring> step;
};

// One PropertyInfo of the vendor schema response.
struct NmcPropertyInfoElement {
    NmcElementField<std::wstring> PropertyName;
    NmcElementField<int> MinOccurred;
    NmcElementField<int> MaxOccurred;
    NmcElementField<std::wstring> OperationCode;
    NmcElementField<NmcAllowedValueRangeElement> AllowedValueRange;
    NmcElementField<NmcAllowedValueList> AllowedValueList;
};

#endif
