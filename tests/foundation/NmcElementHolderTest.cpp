/*
 * Checks the containers for parsed elements: a field or holder for a single element, and a list
 * for repeated ones. Values are reached through shared pointers, and an empty pointer means that
 * nothing is there. The count tells an absent element from an empty one and reveals repeated ones.
 * Sharing is part of the contract, so changes to a shared record or list are visible through its
 * other owners.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "NmcElementHolder.h"

namespace {

// Two Set calls give a count of 2, yet one value is kept: first and last are the same pointer, to
// "second".
TEST(NmcElementHolder, EachSetCountsAndReplacesTheValue)
{
    NmcElementField<std::wstring> field;
    EXPECT_EQ(0u, field.GetCount());
    EXPECT_FALSE(field.GetLast());
    field.Set(L"first");
    field.Set(L"second");
    EXPECT_EQ(2u, field.GetCount());
    ASSERT_TRUE(field.GetLast());
    EXPECT_EQ(L"second", *field.GetLast());
    EXPECT_EQ(field.GetFirst(), field.GetLast());
}

TEST(NmcElementHolder, AnEmptyElementIsPresentUnlikeAnAbsentOne)
{
    NmcElementField<std::wstring> empty;
    NmcElementField<std::wstring> absent;
    empty.Set(L"");
    EXPECT_EQ(1u, empty.GetCount());
    ASSERT_TRUE(empty.GetLast());
    EXPECT_EQ(L"", *empty.GetLast());
    EXPECT_EQ(0u, absent.GetCount());
    EXPECT_FALSE(absent.GetLast());
}

TEST(NmcElementHolder, TheSetTextIsCopied)
{
    wchar_t text[] = L"abc";
    NmcElementHolder<std::wstring> holder;
    holder.Set(text);
    text[0] = L'x';
    EXPECT_EQ(L"abc", *holder.GetLast());
}

// SetShared keeps the given pointer itself, so the minimum set on the record afterwards is visible
// through the holder.
TEST(NmcElementHolder, IntegersAndSharedRecords)
{
    NmcElementField<int> major;
    major.Set(1);
    EXPECT_EQ(1, *major.GetLast());
    EXPECT_EQ(1u, major.GetCount());

    const boost::shared_ptr<NmcAllowedValueRangeElement> range = boost::make_shared<NmcAllowedValueRangeElement>();
    NmcElementField<NmcAllowedValueRangeElement> holder;
    holder.SetShared(range);
    range->minimum.Set(L"0");
    EXPECT_EQ(range, holder.GetLast());
    EXPECT_EQ(L"0", *holder.GetLast()->minimum.GetLast());
}

// Clear gives up this holder's reference and resets its count. The text lives on while another
// holder refers to it.
TEST(NmcElementHolder, ClearLeavesASharedValueToItsOtherHolders)
{
    NmcElementHolder<std::wstring> one;
    one.Set(L"kept");
    NmcElementHolder<std::wstring> other;
    other.SetShared(one.GetLast());
    one.Clear();
    EXPECT_EQ(0u, one.GetCount());
    EXPECT_FALSE(one.GetFirst());
    EXPECT_FALSE(one.GetLast());
    ASSERT_TRUE(other.GetLast());
    EXPECT_EQ(L"kept", *other.GetLast());
}

TEST(NmcElementList, ItemsKeepDocumentOrder)
{
    NmcAllowedValueList list;
    list.Append(L"PLAYING");
    list.Append(L"STOPPED");
    ASSERT_EQ(2u, list.GetCount());
    EXPECT_EQ(L"PLAYING", *list.At(0));
    EXPECT_EQ(L"STOPPED", *list.At(1));
}

// An index equal to the count is already past the end, and ~0u is the largest index there is.
// Reading must not grow the list.
TEST(NmcElementList, AtPastTheEndGivesAnEmptyValueAndAddsNothing)
{
    NmcAllowedValueList empty;
    EXPECT_FALSE(empty.At(0));
    EXPECT_EQ(0u, empty.GetCount());
    NmcAllowedValueList list;
    list.Append(L"a");
    EXPECT_FALSE(list.At(1));
    EXPECT_FALSE(list.At(~0u));
    EXPECT_EQ(1u, list.GetCount());
}

TEST(NmcElementList, SharedRecordsAndCopiesShareTheItems)
{
    NmcElementList<NmcPropertyInfoElement> list;
    const boost::shared_ptr<NmcPropertyInfoElement> record = boost::make_shared<NmcPropertyInfoElement>();
    record->PropertyName.Set(L"dc:title");
    record->MinOccurred.Set(1);
    const boost::shared_ptr<NmcAllowedValueList> values = boost::make_shared<NmcAllowedValueList>();
    values->Append(L"x");
    record->AllowedValueList.SetShared(values);
    list.AppendShared(record);

    // Copying a list is no snapshot: the record appended to the original afterwards raises the
    // copy's count to 2 as well.
    const NmcElementList<NmcPropertyInfoElement> copy = list;
    list.AppendShared(boost::make_shared<NmcPropertyInfoElement>());
    EXPECT_EQ(2u, copy.GetCount());
    EXPECT_EQ(record, copy.At(0));
    EXPECT_EQ(0u, copy.At(0)->MaxOccurred.GetCount());
    EXPECT_EQ(L"x", *copy.At(0)->AllowedValueList.GetLast()->At(0));
}

}  // namespace
