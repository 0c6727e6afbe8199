// Data-type codes and status-log headers.
#include "afx/exception.h"
#include "rawfile/rawfile.h"
#include "records/statuslog_sizes.h"

// Tells profile scans from others, and keeps the item list that lays out a status-log record.
// NumFields sizes the list first, ItemData then fills one item through the range-checked
// operator[], and RecordSize sums the packed sizes of the items as they stand at the call.
int IsProfileScan(int dataType) {
    return dataType == kDataTypeProfile ? 1 : 0;
}

void CGenericDataHeader::NumFields(int count) {
    if (count < 0)
        AfxThrowInvalidArgException();
    // Growing keeps the items already filled; shrinking drops those at the end.
    m_items.resize((size_t)count);
}

void CGenericDataHeader::ItemData(int index, const wchar_t* label, int type, int length, int) {
    CGenericDataItem& item = (*this)[index];
    item.m_strLabel = label ? label : L"";
    item.m_eType = (eGenericDataTypes)type;
    item.m_nLength = length;
}

CGenericDataItem& CGenericDataHeader::operator[](int index) {
    if (index < 0 || index >= (int)m_items.size())
        AfxThrowInvalidArgException();
    return m_items[(size_t)index];
}

const CGenericDataItem& CGenericDataHeader::operator[](int index) const {
    return const_cast<CGenericDataHeader&>(*this)[index];
}

std::size_t msnav::rawfile::StatusLogValueSize(int type, int length) {
    // A negative length counts as zero, so the cast cannot turn it into a huge size.
    const std::size_t count = length > 0 ? (std::size_t)length : 0;
    switch (type) {
    case GDT_CHAR:
    case GDT_TRUEFALSE:
    case GDT_YESNO:
    case GDT_ONOFF:
    case GDT_UCHAR:
        return 1;
    case GDT_SHORT:
    case GDT_USHORT:
        return 2;
    case GDT_LONG:
    case GDT_ULONG:
    case GDT_FLOAT:
        return 4;
    case GDT_DOUBLE:
        return 8;
    case GDT_CHAR_STRING:
        return count;
    case GDT_WCHAR_STRING:
        // Two bytes a character, whatever wchar_t takes on the platform: a length of 10 gives 20.
        return 2 * count;
    default: // GDT_EMPTY and codes outside 0 to 13
        return 0;
    }
}

std::size_t msnav::rawfile::StatusLogValueSize(const CGenericDataItem& item) {
    return StatusLogValueSize(item.m_eType, item.m_nLength);
}

std::size_t CGenericDataHeader::RecordSize() const {
    std::size_t size = 0;
    for (const CGenericDataItem& item : m_items)
        size += msnav::rawfile::StatusLogValueSize(item);
    return size;
}
