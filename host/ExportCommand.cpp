// msnav export [RUN] TEXT -o OUT.mzML: the composite of TEXT as a one-scan run.
#include "host/Commands.h"

namespace msnav::host {

void AddExportCommand(CLI::App& app) {
    (void)app;
}

} // namespace msnav::host
