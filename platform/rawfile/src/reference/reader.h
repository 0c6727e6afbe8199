// The reference reader: ProteoWizard's mzML and mzXML readers, behind the checks that keep broken or
// hostile markup away from them (reference/wellformed.cpp, reference/markup_limits.h). It reads every
// run when the options choose the reference backend, and the runs the fast reader declines.
#pragma once

#include <memory>
#include <string>

#include "afx/string.h"
#include "mapping/run_data.h"
#include "rawfile/rawfile.h"
#include "readers/run_reader.h"

namespace msnav::rawfile::reference {

// The reader's line of the list: it takes what ProteoWizard tells is an mzML or mzXML run (never a
// compressed file: the checks ahead of it read the file's bytes as they are).
extern const RunReader kReader;

// Reads the run at path with the options of its open (progress, memory budget). Null with an error
// text when the file cannot be read as a run; a run without spectra gives a RunData without scans.
// Never throws.
std::shared_ptr<RunData> ReadRun(const std::string& path, const RawfileOptions& options, CString& error);

} // namespace msnav::rawfile::reference
