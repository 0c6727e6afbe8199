// Text from outside (file names, the contents of runs) made safe to print on one terminal line.
#pragma once

#include <string>
#include <string_view>

namespace msnav::util {

// text with every byte that could break or take over a line written as an escape: "\n", "\r" and "\t"
// for those, "\xHH" for the other control characters (C0, DEL and the C1 range, which terminals may
// obey), and for each byte that is not part of valid UTF-8 (a file name in another encoding). All
// else, backslashes included, stays as it is, so applying it twice changes nothing more.
std::string PrintableText(std::string_view text);

// The length of the valid UTF-8 sequence of two to four bytes that starts at text[at]; 0 when none
// does there (an ASCII byte, a stray continuation byte, an overlong form, a surrogate, a sequence cut
// short or past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace msnav::util
