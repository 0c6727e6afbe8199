// Block storage for texts.
#include "text/text_pool.h"

#include <algorithm>
#include <cstring>

namespace msnav::rawfile {
namespace {
// Blocks grow from small (a one-scan run needs a few hundred bytes) to a size at which the number of
// blocks stays small for any run.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = 1u << 20;
} // namespace

std::string_view TextPool::Add(std::string_view text) {
    const std::size_t need = text.size() + 1;
    if (m_blocks.empty() || m_capacity - m_used < need) {
        std::size_t size = m_blocks.empty() ? kFirstBlock : std::min(m_capacity * 2, kLargestBlock);
        size = std::max(size, need);
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_capacity = size;
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    m_used += need;
    return std::string_view(at, text.size());
}

} // namespace msnav::rawfile
