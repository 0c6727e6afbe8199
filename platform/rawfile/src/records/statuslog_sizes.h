// Byte sizes of status-log values, shared by the header and the record decoding.
#pragma once

#include <cstddef>

#include "rawfile/rawfile.h"
#include "rawfile/statuslog_values.h"

namespace msnav::rawfile {

// Bytes one item takes in a packed record (StatusLogValueSize of its type and length).
std::size_t StatusLogValueSize(const CGenericDataItem& item);

} // namespace msnav::rawfile
