// Everything a run gives through the raw-file interface, written out as text, so that the runs that two
// backends read can be compared record by record (and the first difference shown).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "rawfile/rawfile.h"

namespace fastreadtest {

// Doubles as their bit patterns (and readable): two runs agree only when every bit does.
inline std::string Bits(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g/%016llx", v, (unsigned long long)u);
    return buf;
}

inline std::string Text(const wchar_t* text) {
    return CString(text).ToUtf8();
}

inline void DumpHeader(const runheader& h, std::ostream& out) {
    out << "header first=" << h.nFirstScan << " last=" << h.nLastScan << " low=" << Bits(h.dLowMass)
        << " high=" << Bits(h.dHighMass) << " start=" << Bits(h.dStartTime) << " end=" << Bits(h.dEndTime)
        << " resolution=" << Bits(h.dMassResolution) << " statuslog=" << h.nStatusLogCount << " instrument='"
        << Text(h.szInstrumentDescriptor) << "' date='" << Text(h.szAcquisitionDate) << "'\n";
    // Every other byte of the header as well: the fields the readers leave zero must stay zero.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&h);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < sizeof h; ++i)
        sum = sum * 131 + bytes[i];
    out << "header bytes " << sum << "\n";
}

inline void DumpEntry(const ScanIndexEntry& e, std::ostream& out) {
    out << " entry scan=" << e.nScanNumber << " type=" << e.nDataType << " packets=" << e.nNumPackets
        << " time=" << Bits(e.dStartTime) << " tic=" << Bits(e.dTIC) << " bpi=" << Bits(e.dBasePeakIntensity)
        << " bpm=" << Bits(e.dBasePeakMass) << " low=" << Bits(e.dLowMass) << " high=" << Bits(e.dHighMass)
        << " other=" << e.nDataOffset << "," << e.nTrailerOffset << "," << e.nSegment << "," << e.nFileOffset
        << "," << e.nCycle << "," << e.nReserved << "\n";
}

inline void DumpEvent(const CScanEvent& ev, std::ostream& out) {
    out << " event order=" << (int)ev.MSOrder() << " polarity=" << (int)ev.m_cPolarity
        << " type=" << (int)ev.m_cDataType;
    for (int i = 0; i < ev.NumReactions(); ++i)
        out << " [" << Bits(ev.Reaction(i).m_dPrecursorMass) << "@" << ev.Reaction(i).m_strActivation.ToUtf8()
            << Bits(ev.Reaction(i).m_dEnergy) << " z" << ev.Reaction(i).GetCharge() << "]";
    for (int i = 0; i < ev.NumMassRanges(); ++i)
        out << " range " << Bits(ev.Range(i).m_dLow) << "-" << Bits(ev.Range(i).m_dHigh);
    out << "\n";
}

inline void DumpStatusLog(const CVirtualMS& ms, int records, std::ostream& out) {
    const CGenericDataHeader& h = ms.GetStatusLogHeader();
    out << "statuslog header " << h.NumFields() << "\n";
    for (int i = 0; i < h.NumFields(); ++i)
        out << " item '" << h[i].Label().ToUtf8() << "' type=" << (int)h[i].DataType()
            << " length=" << h[i].StringLengthOrPrecision() << "\n";
    for (int r = 0; r <= records; ++r) { // one past the last: an empty record
        CStatusLogRecord record = ms.GetStatusLog(r);
        out << " record " << r << " valid=" << record.bValid << " time=" << Bits(record.fTime) << " bytes=";
        char buf[4];
        for (unsigned char b : record.values) {
            std::snprintf(buf, sizeof buf, "%02x", b);
            out << buf;
        }
        out << "\n";
    }
}

// The whole run: open result, run header, each scan's entry, event, filter text and (withPeaks) every
// peak, and the status log. The walk goes by GetNextScanIndex, as the engine's does.
inline std::string DumpRun(const std::string& path, bool withPeaks = true) {
    std::ostringstream out;
    CRawfile file(CString(path.c_str()), 0);
    out << "open error=" << file.GetOpenError() << "\n";
    CVirtualMS* ms = file.GetVirtualMS();
    if (!ms) {
        out << "no stream\n";
        return out.str();
    }
    const runheader& h = ms->GetRunHeader().RunHeader();
    DumpHeader(h, out);
    const RawfileResolutionBasis basis = ms->GetResolutionBasis();
    out << "resolution from " << (int)basis.source << " orders " << basis.lowestOrder << "-"
        << basis.highestOrder << " accurate=" << basis.accurateMassScans
        << " unit=" << basis.unitResolutionScans << " unnamed=" << basis.unnamedScans << "\n";
    int guard = 0;
    for (int s = h.nFirstScan; s != -1 && guard < 1000000; s = ms->GetNextScanIndex(s, nullptr), ++guard) {
        out << "scan " << s << "\n";
        ScanIndexEntry e = ms->GetScanIndex(s);
        DumpEntry(e, out);
        DumpEvent(ms->GetScanEvent(e), out);
        std::unique_ptr<CRawScan> scan(ms->GetScan(s));
        out << " filter '" << scan->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).ToUtf8() << "'"
            << " resolution=" << Bits(scan->GetMassResolution()) << " peaks=" << scan->GetNumPeaks() << "\n";
        if (scan->GetScanIndexEntry())
            DumpEntry(*scan->GetScanIndexEntry(), out);
        if (withPeaks)
            for (int i = 0; i < scan->GetNumPeaks(); ++i)
                out << "  " << Bits(scan->GetPeaks()[i].dMass) << " " << Bits(scan->GetPeaks()[i].dIntensity)
                    << "\n";
    }
    DumpStatusLog(*ms, h.nStatusLogCount, out);
    return out.str();
}

} // namespace fastreadtest
