// The grammar of tree item labels: the one place where labels are written, classified and read.
//
// A label is the only record of what a tree item stands for, and hosts store some of them (the
// processing filter texts), so the texts below must never change.
#pragma once

#include <cwchar>

#include "afx/string.h"

namespace msnav::labels {

// Leading texts by which readers classify a label (compared case-sensitively).
inline constexpr const wchar_t kPrecursor[] = L"MS";
inline constexpr const wchar_t kTotalComposite[] = L"Total composite spectrum for ";
inline constexpr const wchar_t kTotalCompositeShort[] = L"Total composite spectrum ";    // text summary
inline constexpr const wchar_t kTotalCompositeFixing[] = L"Total composite spectrum fo"; // label fixing
inline constexpr const wchar_t kComposite[] = L"Composite spectrum ";
inline constexpr const wchar_t kCompositeFixing[] = L"Composite spectrum";
inline constexpr const wchar_t kAverage[] = L"Average spectrum ";
inline constexpr const wchar_t kAverageFixing[] = L"Average spectrum";
inline constexpr const wchar_t kAverageMember[] = L"Average"; // composite walks
inline constexpr const wchar_t kSingle[] = L"Single spectrum ";
inline constexpr const wchar_t kTotalMember[] = L"Total"; // ends a total composite walk

// Formats that writers use.
inline constexpr const wchar_t kPrecursorFormat[] = L"MS%d precursor %.2f";
inline constexpr const wchar_t kCompositeHeadFormat[] = L"Composite spectrum MS%d ";
inline constexpr const wchar_t kAverageProvisionalFormat[] = L"Average spectrum MS%d (x-x)";
inline constexpr const wchar_t kAverageHeadFormat[] = L"Average spectrum MS%d ";
inline constexpr const wchar_t kScanRangeFormat[] = L" (%d-%d)";
inline constexpr const wchar_t kTotalCompositeFormat[] = L"Total composite spectrum for %.2f";
inline constexpr const wchar_t kScanFormat[] = L"%d at %.2f mins";
inline constexpr const wchar_t kSingleScanFormat[] = L" (%d)";
inline constexpr const wchar_t kSingleMS2Format[] = L"Single spectrum MS2 %.2f (%d)";
inline constexpr const wchar_t kExperimentPrecursorFormat[] = L"Precursor %.2f";
inline constexpr const wchar_t kMassFormat[] = L"%.2f";

// Formats that readers use.
inline constexpr const wchar_t kPrecursorScan[] = L"MS%d precursor %lf";
inline constexpr const wchar_t kScanScan[] = L"%d at %lf mins";
inline constexpr const wchar_t kCompositeScan[] =
    L"Composite spectrum MS%d %lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf";
inline constexpr const wchar_t kAverageScan[] = L"Average spectrum MS%d %lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf";
inline constexpr const wchar_t kSingleScan[] = L"Single spectrum MS%d %lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf";
inline constexpr const wchar_t kSingleScanPart[] = L"(%d)";
inline constexpr const wchar_t kTotalCompositeScan[] = L"Total composite spectrum for %lf";
inline constexpr const wchar_t kCompositeOrderScan[] = L"Composite spectrum MS%d";
inline constexpr const wchar_t kAverageOrderScan[] = L"Average spectrum MS%d (x-x)";

// Readers convert at most nine masses of a list: the grammar serves MS orders up to 10.
inline constexpr int kMaxLabelMasses = 9;
inline constexpr int kMaxLabelOrder = kMaxLabelMasses + 1;

// A single spectrum item of order 3 or more is "Single" followed by its composite label from the blank
// after "Composite" on, then the scan format.
inline constexpr const wchar_t kSingleWord[] = L"Single";
inline constexpr int kCompositeWordLength = 9; // "Composite"

// Image indices: n - 2 for a precursor item of order n, 11 for every other item.
inline constexpr int kSpectrumImage = 11;
inline int PrecursorImage(int order) {
    return order - 2;
}

// Item data of a precursor item: its mass truncated toward zero to a 32-bit signed integer (0 for a
// mass outside that range, which no conversion could represent). Every other item has 0.
int PrecursorItemData(double mass);

// Whether the label begins with the given leading text.
inline bool StartsWith(const CString& label, const wchar_t* prefix) {
    return std::wcsncmp(label, prefix, std::wcslen(prefix)) == 0;
}

// "m1,m2,...": the first count masses, each "%.2f", joined by commas.
CString MassList(const double* masses, int count);

// The fields of the formats above, appended exactly as the wide printf prints them ("%d" and "%.2f"),
// without a format to translate and parse for every label: the tree makes hundreds of thousands.
void AppendNumber(CString& text, int value);
void AppendMass(CString& text, double value);
// kPrecursorFormat and kScanFormat, written field by field.
CString PrecursorLabel(int order, double mass);
CString ScanLabel(int scan, double time);
// The mass that a reader gets back from a mass field written by AppendMass: "%lf" of that text.
double ReadBackMass(double mass);

} // namespace msnav::labels
