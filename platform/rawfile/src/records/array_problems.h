// Why a spectrum's arrays could not be read, in the words of a run warning. Both readers use these
// texts, so that the same damage reads the same whichever reader opened the run.
#pragma once

#include "rawfile/records.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace msnav::rawfile::problems {

// Bytes that decoding `count` values of each of the two arrays takes at most, as both readers count it
// against the memory budget: the inflated bytes and the doubles of both arrays, and the peaks made of
// them (twice: the scan's own copy).
inline std::size_t DecodingBytes(unsigned long long count) {
    const unsigned long long perValue = 2 * (8 + 8) + 2 * sizeof(DataPeak);
    if (count > std::numeric_limits<std::size_t>::max() / perValue)
        return std::numeric_limits<std::size_t>::max();
    return (std::size_t)(count * perValue);
}

// The array's part of a text: "the m/z array" and the like.
inline std::string ArrayName(bool mz) {
    return mz ? "the m/z array" : "the intensity array";
}
inline std::string NotBase64(bool mz) {
    return ArrayName(mz) + " is not valid base64";
}
inline std::string NotZlib(bool mz) {
    return ArrayName(mz) + " is not a valid zlib stream";
}
inline std::string NotNumpress(bool mz) {
    return ArrayName(mz) + " holds numpress data that cannot be decoded";
}
inline std::string WrongCount(bool mz, unsigned long long held, unsigned long long declared) {
    return ArrayName(mz) + " holds " + std::to_string(held) + " values where " + std::to_string(declared) +
           " are declared";
}
inline std::string MoreThanDeclared(bool mz, unsigned long long declared) {
    return ArrayName(mz) + " holds more than the " + std::to_string(declared) + " values declared";
}
inline std::string CannotHold(bool mz, unsigned long long declared, std::size_t encoded) {
    return ArrayName(mz) + " declares " + std::to_string(declared) + " values, more than its " +
           std::to_string(encoded) + " encoded bytes can hold";
}
inline std::string BadDeclaredLength(bool mz) {
    return ArrayName(mz) + " declares a length that is not a count of values";
}
inline std::string WrongEncodedLength(bool mz, std::string_view declared, std::size_t text) {
    return ArrayName(mz) + "'s encodedLength (" + std::string(declared) +
           ") is not the length of its text (" + std::to_string(text) + ")";
}
inline std::string LengthsDiffer(unsigned long long mz, unsigned long long intensity) {
    return "the m/z and intensity arrays declare " + std::to_string(mz) + " and " +
           std::to_string(intensity) + " values";
}
inline std::string OnlyOneArray(bool mzFound) {
    return mzFound ? "the spectrum has an m/z array but no intensity array"
                   : "the spectrum has an intensity array but no m/z array";
}
inline std::string OverBudget(unsigned long long values, std::size_t needMb, std::size_t budgetMb) {
    return "the arrays' " + std::to_string(values) + " values would take " + std::to_string(needMb) +
           " MB, more than the memory budget of " + std::to_string(budgetMb) + " MB";
}
inline const char* kChanged = "the run changed while it was read";
inline const char* kUnreadable = "the spectrum's arrays cannot be read";
inline std::string NonFinite(std::size_t dropped) {
    return std::to_string(dropped) + (dropped == 1 ? " peak" : " peaks") +
           " with a non-finite m/z or intensity left out";
}

} // namespace msnav::rawfile::problems
