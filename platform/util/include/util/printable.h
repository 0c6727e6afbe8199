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

} // namespace msnav::util
