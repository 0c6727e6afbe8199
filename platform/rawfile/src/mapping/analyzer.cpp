#include "mapping/analyzer.h"

#include <array>
#include <utility>

namespace msnav::rawfile {

AnalyzerKind AnalyzerKindOfTerm(std::string_view accession) {
    using enum AnalyzerKind;
    static constexpr std::array<std::pair<std::string_view, AnalyzerKind>, 10> kTerms{{
        {"MS:1000079", AccurateMass},   // fourier transform ion cyclotron resonance mass spectrometer
        {"MS:1000084", AccurateMass},   // time-of-flight
        {"MS:1000288", AccurateMass},   // cyclotron
        {"MS:1000484", AccurateMass},   // orbitrap
        {"MS:1000078", UnitResolution}, // axial ejection linear ion trap
        {"MS:1000081", UnitResolution}, // quadrupole
        {"MS:1000082", UnitResolution}, // quadrupole ion trap
        {"MS:1000083", UnitResolution}, // radial ejection linear ion trap
        {"MS:1000264", UnitResolution}, // ion trap
        {"MS:1000291", UnitResolution}, // linear ion trap
    }};
    for (const auto& [term, kind] : kTerms)
        if (term == accession)
            return kind;
    return Unknown;
}

AnalyzerKind AnalyzerKindOfFilter(std::string_view filter) {
    // Every analyzer word ends in "MS"; most filters of a run without one are passed by this alone.
    if (filter.find("MS") == std::string_view::npos)
        return AnalyzerKind::Unknown;
    // The analyzer is a word of its own, as a rule the first of the text.
    auto hasWord = [&](std::string_view word) {
        for (std::size_t at = filter.find(word); at != std::string_view::npos;
             at = filter.find(word, at + 1)) {
            const bool startOk = at == 0 || filter[at - 1] == ' ';
            const bool endOk = at + word.size() == filter.size() || filter[at + word.size()] == ' ';
            if (startOk && endOk)
                return true;
        }
        return false;
    };
    for (std::string_view word : {"FTMS", "TOFMS"})
        if (hasWord(word))
            return AnalyzerKind::AccurateMass;
    for (std::string_view word : {"ITMS", "TQMS", "SQMS"})
        if (hasWord(word))
            return AnalyzerKind::UnitResolution;
    return AnalyzerKind::Unknown;
}

void MeasuringAnalyzer::Add(AnalyzerKind kind, long order) {
    if (m_any && order < m_order)
        return;
    m_any = true;
    m_order = order;
    m_kind = kind;
}

} // namespace msnav::rawfile
