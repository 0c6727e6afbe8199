// Status-log values as texts: the source's packed values turned into text by their type codes, and
// the fixed-size wide-text items that an exported file's status log holds.
#pragma once

#include <cstddef>
#include <vector>

#include "afx/string.h"

class CGenericDataHeader;
struct CStatusLogRecord;

namespace msnav::exporting {

// Every value of an exported status log is a text item of this many UTF-16 code units, the last of
// which is always the terminating zero: a text keeps at most kStatusTextLength - 1 of them.
inline constexpr int kStatusTextLength = 75;
inline constexpr std::size_t kStatusTextBytes = kStatusTextLength * 2;

// Bytes that a value of the given type code takes in a packed record: the sizes of the type table,
// times the item's length for the two string types. A type code outside 0 to 13 takes no bytes, as
// the raw-file library itself counts it (records.h), so the values after it are still found where the
// library put them; so does a string item with a negative length.
std::size_t StatusLogValueSize(int nType, int nLengthOrPrecision);

// The text of one value of the given type; pValue holds at least StatusLogValueSize() bytes. A type
// code outside 0 to 13 gives an empty text.
CString StatusLogValueText(int nType, int nLengthOrPrecision, const unsigned char* pValue);

// The texts of a source record, one for each item of its header in order. Values are read only
// inside the record: an item whose value would run past the record's end, and every item after it,
// gets an empty text, whatever the header declares.
std::vector<CString> StatusLogRecordTexts(const CGenericDataHeader& header, const CStatusLogRecord& record);

// Writes text into one zero-filled item of kStatusTextBytes as UTF-16. A longer text is cut after its
// first kStatusTextLength - 1 code units (never inside a surrogate pair), so the item always ends in
// a zero.
void PutStatusText(unsigned char* pItem, const CString& text);

// A zero-filled block of nItems text items.
std::vector<unsigned char> StatusTextBlock(int nItems);

} // namespace msnav::exporting
