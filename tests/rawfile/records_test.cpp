/*
 * Checks the small value types of the raw-file interface without opening a run: data-type codes,
 * filter text, scan events and status-log headers. Scan events and headers are sized through a
 * count setter and then filled by index, so the tests set the count before they write an element.
 * Indexes outside the count and negative counts must raise an exception, which a shared helper
 * turns into a bool for the expectations.
 */
#include <gtest/gtest.h>

#include "afx/exception.h"
#include "rawfile/rawfile.h"

namespace {
// The exception is thrown as a pointer, so the handler has to release it with Delete. An exception
// of another type passes through and fails the test instead of counting as the expected error.
template <typename F> bool RaisesInvalidArgument(F f) {
    try {
        f();
    } catch (CInvalidArgException* e) {
        e->Delete();
        return true;
    }
    return false;
}
} // namespace

TEST(DataTypeCode, OnlyTheProfileCodeIsProfile) {
    EXPECT_NE(IsProfileScan(kDataTypeProfile), 0);
    EXPECT_EQ(IsProfileScan(kDataTypeCentroid), 0);
    EXPECT_EQ(IsProfileScan(kDataTypeComposite), 0);
    EXPECT_EQ(IsProfileScan(-1), 0);
}

TEST(Filter, EveryFormGivesTheWholeText) {
    const CFilter filter(L"+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00 [80.00-1000.00]");
    EXPECT_EQ(filter.GetFilterString(-1, -1, 2),
              L"+ c NSI Full ms3 445.12@cid35.00 300.10@cid35.00 [80.00-1000.00]");
    // Other arguments must neither cut nor reformat the text: the masses keep their two decimals
    // although 4 is passed here.
    EXPECT_EQ(filter.GetFilterString(0, 3, 4), filter.GetFilterString(-1, -1, 2));
    EXPECT_EQ(CFilter().GetFilterString(-1, -1, 2), L"");
}

TEST(ScanEvent, StagesAndRangesAreCheckedByIndex) {
    CScanEvent event;
    EXPECT_EQ(event.MSOrder(), 1);
    EXPECT_EQ(event.NumReactions(), 0);
    EXPECT_TRUE(RaisesInvalidArgument([&] { event.Reaction(0); }));
    event.NumReactions(2);
    event.Reaction(0).SetPrecursorMass(750.40);
    event.Reaction(1).SetPrecursorMass(520.25);
    // A const view of the same event: values written through event must be readable here too.
    const CScanEvent& view = event;
    EXPECT_EQ(view.Reaction(0).GetPrecursorMass(), 750.40);
    EXPECT_EQ(view.Reaction(1).GetPrecursorMass(), 520.25);
    // With two stages, 2 is the first index past the end.
    for (int bad : {-1, 2, 100})
        EXPECT_TRUE(RaisesInvalidArgument([&] { view.Reaction(bad); })) << bad;
    event.NumReactions(1); // shrinking keeps the first stages
    EXPECT_EQ(event.Reaction(0).GetPrecursorMass(), 750.40);
    EXPECT_TRUE(RaisesInvalidArgument([&] { event.NumReactions(-1); }));

    // Ranges are counted apart from stages: one stage is left here, yet range 0 does not exist.
    EXPECT_TRUE(RaisesInvalidArgument([&] { event.Range(0); }));
    event.NumMassRanges(1);
    event.Range(0).Set(80.0, 1000.0);
    EXPECT_EQ(view.Range(0).m_dLow, 80.0);
    EXPECT_EQ(view.Range(0).m_dHigh, 1000.0);
    EXPECT_TRUE(RaisesInvalidArgument([&] { view.Range(1); }));
    EXPECT_TRUE(RaisesInvalidArgument([&] { event.NumMassRanges(-2); }));
}

TEST(StatusLogHeader, ItemsAndRecordSizes) {
    // The length sets the size for types 12 and 13: 20 gives 20 bytes, 75 gives 150. Types 10 and
    // 11 ignore it, as {11, 3, 8} shows. A negative length and the codes 14, -1 and 99 give zero
    // bytes and raise nothing.
    struct Case {
        int type, length;
        size_t bytes;
    } cases[] = {{0, 0, 0},   {1, 0, 1},  {2, 0, 1},  {3, 0, 1},  {4, 0, 1},  {5, 0, 1},    {6, 0, 2},
                 {7, 0, 2},   {8, 0, 4},  {9, 0, 4},  {10, 2, 4}, {11, 3, 8}, {12, 20, 20}, {13, 75, 150},
                 {12, -4, 0}, {13, 0, 0}, {14, 8, 0}, {-1, 8, 0}, {99, 0, 0}};
    size_t total = 0;
    // Holds all the items at once; its record size must be their plain sum, 199 bytes, with no
    // padding.
    CGenericDataHeader header;
    header.NumFields((int)std::size(cases));
    for (int i = 0; i < (int)std::size(cases); ++i) {
        CGenericDataHeader single;
        single.NumFields(1);
        single.ItemData(0, L"label", cases[i].type, cases[i].length, 0);
        EXPECT_EQ(single.RecordSize(), cases[i].bytes) << "type " << cases[i].type;
        header.ItemData(i, L"item", cases[i].type, cases[i].length, 0);
        total += cases[i].bytes;
    }
    EXPECT_EQ(header.RecordSize(), total);
    EXPECT_EQ(CGenericDataHeader().RecordSize(), 0u);
}

TEST(StatusLogHeader, ItemDataAndIndexingAreCheckedAndCopiesAreIndependent) {
    CGenericDataHeader header;
    EXPECT_EQ(header.NumFields(), 0);
    EXPECT_TRUE(RaisesInvalidArgument([&] { header.ItemData(0, L"x", 13, 75, 0); }));
    header.NumFields(2);
    header.ItemData(1, L"Source File Name :", GDT_WCHAR_STRING, 75, 0);
    // A null label is accepted and reads back as empty text.
    header.ItemData(0, nullptr, GDT_DOUBLE, 3, 0);
    EXPECT_EQ(header[1].Label(), L"Source File Name :");
    EXPECT_EQ(header[1].DataType(), GDT_WCHAR_STRING);
    EXPECT_EQ(header[1].StringLengthOrPrecision(), 75);
    EXPECT_EQ(header[0].Label(), L"");
    for (int bad : {-1, 2})
        EXPECT_TRUE(RaisesInvalidArgument([&] { header[bad]; })) << bad;
    const CGenericDataHeader& view = header;
    EXPECT_TRUE(RaisesInvalidArgument([&] { view[2]; }));
    EXPECT_TRUE(RaisesInvalidArgument([&] { header.NumFields(-1); }));

    // Copied before item 1 changes, so shared storage would show up as "changed" in the copy.
    CGenericDataHeader copy(header);
    header.ItemData(1, L"changed", GDT_CHAR, 0, 0);
    EXPECT_EQ(copy[1].Label(), L"Source File Name :");
    copy.NumFields(3); // growing leaves empty items
    EXPECT_EQ(copy[2].DataType(), GDT_EMPTY);
    EXPECT_EQ(copy[2].Label(), L"");
}
