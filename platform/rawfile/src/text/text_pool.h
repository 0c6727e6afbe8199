// Texts stored end to end in blocks that never move, each with a terminating zero: a run's filter
// texts (and, while it is built, its spectrum ids) without a heap block and a string object apiece,
// which for a run of a million scans is some hundred megabytes less.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace msnav::rawfile {

class TextPool {
public:
    TextPool() = default;
    TextPool(TextPool&&) noexcept = default;
    TextPool& operator=(TextPool&&) noexcept = default;

    // A copy of the text that stays where it is for as long as the pool lives; data()[size()] is 0.
    std::string_view Add(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_used = 0;     // bytes used of the last block
    std::size_t m_capacity = 0; // size of the last block
};

} // namespace msnav::rawfile
