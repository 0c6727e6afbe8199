// Status-log values by their type codes: the bytes each takes in a packed record, and its text. The
// library's writer and the export's status-log copy both read packed records with these.
#pragma once

#include <cstddef>
#include <string>

namespace msnav::rawfile {

// Bytes one value of the type code takes in a packed record: the size of its type, times its length
// for the two string types (a negative length counts 0); type codes outside 0 to 13 take 0 bytes.
std::size_t StatusLogValueSize(int type, int length);

// Where the users of the texts differ: a file that stores UTF-8 cannot carry a lone UTF-16 surrogate,
// a UTF-16 copy can keep it as it is.
struct StatusLogTextForm {
    int maxPrecision;           // fixed-point digits at most; a negative precision prints none
    bool replaceLoneSurrogates; // a surrogate without its partner becomes U+FFFD
};

// The text of one value; value holds at least StatusLogValueSize(type, lengthOrPrecision) bytes. A
// type code outside 0 to 13 gives an empty text.
std::wstring StatusLogValueText(int type, int lengthOrPrecision, const unsigned char* value,
                                const StatusLogTextForm& form);

} // namespace msnav::rawfile
