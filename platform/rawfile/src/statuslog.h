// Byte sizes of status-log values, shared by the header and the record decoding.
#pragma once

#include <cstddef>

#include "rawfile/rawfile.h"

namespace rawfile {

// Bytes one item takes in a packed record: the size of its type, times its length for the two string
// types (a negative length counts 0); types outside 0 to 13 take 0 bytes.
std::size_t StatusLogValueSize(const CGenericDataItem& item);

} // namespace rawfile
