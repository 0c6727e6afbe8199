// The facts of a rebuilt spectrum (session/SpectrumFacts.h), read from the scans it was made from.
#pragma once

#include "session/HostSession.h"
#include "session/Rebuild.h"
#include "session/SpectrumFacts.h"

namespace msnav::session {

// The facts of the spectrum just rebuilt in session from its run (the engine's when the spectrum does
// not name one): its MS order and precursor
// chain from the engine's filter text for a composite or total composite, else from its first member
// scan; for each stage the exact m/z, charge, activation and energy the member scans agree on
// (RawfileAgreedFacts). Native ids are read only when withIds (they cost a look into the file each).
SpectrumFacts FactsOf(HostSession& session, const RebuiltSpectrum& spectrum, bool withIds);

} // namespace msnav::session
