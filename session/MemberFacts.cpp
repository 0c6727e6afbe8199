#include "session/MemberFacts.h"

#include <cwchar>

namespace msnav::session {
namespace {

// The MS order and precursors of a composite filter text: "... CMP ms3 788.90 650.40 [175.00-804.00]"
// or "... TCMP ms2 445.12 [...]", read from its first "CMP" up to the mass range. False when the text
// has no composite head.
bool ReadCompositeChain(const std::wstring& filter, int& order, std::vector<double>& precursors) {
    const std::size_t mark = filter.find(L"CMP ms");
    if (mark == std::wstring::npos)
        return false;
    const wchar_t* at = filter.c_str() + mark + 6;
    wchar_t* end = nullptr;
    const long n = std::wcstol(at, &end, 10);
    if (end == at || n < 1 || n > 100)
        return false;
    order = (int)n;
    for (at = end;;) {
        while (*at == L' ')
            ++at;
        if (*at == L'[' || *at == L'\0')
            break;
        const double mass = std::wcstod(at, &end);
        if (end == at)
            break;
        precursors.push_back(mass);
        at = end;
    }
    return true;
}

} // namespace

SpectrumFacts FactsOf(HostSession& session, const RebuiltSpectrum& spectrum, bool withIds) {
    SpectrumFacts facts;
    HostMSnData& engine = session.Engine();
    const CVirtualMS* stream = spectrum.source;
    if (stream == nullptr && engine.Run() != nullptr)
        stream = engine.Run()->GetVirtualMS();
    if (spectrum.scan)
        facts.memberScans = spectrum.scan->GetSourceScans();

    std::vector<double> chain;
    const bool composite =
        spectrum.kind == MSnSpectrumComposite || spectrum.kind == MSnSpectrumTotalComposite;
    if (!(composite && ReadCompositeChain(engine.SpectrumFilter().str(), facts.msLevel, chain)) &&
        stream != nullptr && !facts.memberScans.empty()) {
        // A single scan or an average of one experiment: its scans share the first one's chain.
        const CScanEvent first = stream->GetScanEvent(stream->GetScanIndex(facts.memberScans.front()));
        facts.msLevel = first.MSOrder();
        for (int i = 0; i < first.NumReactions(); ++i)
            chain.push_back(first.Reaction(i).GetPrecursorMass());
        if (facts.memberScans.size() == 1) {
            // One scan agrees with itself: its event is the answer (a bulk read of every scan takes this).
            for (int i = 0; i < first.NumReactions(); ++i) {
                const CMSReaction& stage = first.Reaction(i);
                facts.precursors.push_back({stage.GetPrecursorMass(), stage.GetCharge(),
                                            stage.m_strActivation.ToUtf8(), stage.GetEnergy()});
            }
            facts.polarity = first.m_cPolarity == 0 ? "negative" : "positive";
            chain.clear();
        }
    }
    if (stream == nullptr) {
        for (double mz : chain)
            facts.precursors.push_back({mz, 0, std::string(), std::numeric_limits<double>::quiet_NaN()});
        return facts;
    }
    if (!chain.empty() || facts.memberScans.size() > 1) {
        const RawfileMemberFacts agreed = RawfileAgreedFacts(*stream, facts.memberScans, chain);
        for (const CMSReaction& stage : agreed.stages)
            facts.precursors.push_back({stage.GetPrecursorMass(), stage.GetCharge(),
                                        stage.m_strActivation.ToUtf8(), stage.GetEnergy()});
        facts.polarity = agreed.polarity == 1 ? "positive" : agreed.polarity == 0 ? "negative" : "";
    }
    const runheader& header = stream->GetRunHeader().RunHeader();
    facts.instrument =
        CString(header.szInstrumentDescriptor, (int)wcsnlen(header.szInstrumentDescriptor, 100)).ToUtf8();
    if (withIds)
        for (int scan : facts.memberScans)
            facts.nativeIds.push_back(stream->GetNativeId(scan));
    return facts;
}

} // namespace msnav::session
