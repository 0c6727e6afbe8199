// msnav print [RUN] -o FILE.pdf: the tree summary printed as PDF pages.
#include "host/Commands.h"

namespace msnav::host {

void AddPrintCommand(CLI::App& app) {
    (void)app;
}

} // namespace msnav::host
