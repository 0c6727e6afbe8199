/*
 * Turns a spectrum report into one string in the format asked for. The option text is matched
 * against the format table, and the resulting value picks the writer. The text writer rounds
 * numbers into fixed columns, the CSV writer keeps them exact and attaches labels to their peaks,
 * and the JSON writer hands the report to the spectrum document. The functions share no state;
 * each builds its result from its arguments.
 */
#include "formats/ReportFormats.h"

#include <charconv>
#include <cstdio>

#include "formats/FormatTable.h"
#include "formats/SpectrumDocument.h"
#include "formats/library/LibraryText.h"
#include "session/HostError.h"
#include "util/printable.h"

namespace msnav::formats {

using namespace session;
namespace {

// The format must take exactly one double; the result is cut at 63 characters.
std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" tip becomes "5"" tip".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Texts of the labels whose mass is exactly this peak's, joined by blanks.
std::string LabelsOnPeak(const SpectrumReport& report, const ReportPeak& peak) {
    std::string texts;
    for (const ReportLabel& label : report.labels) {
        // The comparison has no tolerance, so a label mass that was rounded on the way would match
        // no peak. Such a label would be absent from the CSV, though the text report still lists
        // it.
        if (label.mass != peak.mz)
            continue;
        if (!texts.empty())
            texts += ' ';
        texts += label.text;
    }
    return texts;
}

} // namespace

// Only table entries meant for spectrum reports are tried, and the match is exact, including case.
// An entry other than CSV or JSON gives the text format.
ReportFormat ParseReportFormat(const std::string& option, const std::string& text) {
    for (const FormatEntry* entry : FormatsOf(FormatUse::SpectrumReport)) {
        if (entry->name != text)
            continue;
        switch (entry->format) {
        case Format::Csv:
            return ReportFormat::Csv;
        case Format::Json:
            return ReportFormat::Json;
        default:
            return ReportFormat::Text;
        }
    }
    throw UsageError(
        option + ": expected " + FormatNameList(FormatUse::SpectrumReport) + ", got " + Quoted(text), option);
}

// With 5-7,15,25-27,36 (15 characters) and most = 14, the ending ",...,36" takes 7. The cut may
// move from the comma at 3 to the one at 6 (6 + 7 = 13), but not to the one at 12, so the result
// is 5-7,15,...,36. The first range stays even if the result is then longer than most: a limit of
// 5 still gives 5-7,...,36.
std::string MemberScanList(const std::vector<int>& scans, std::size_t most) {
    const std::string all = library::ScanList(scans);
    if (all.size() <= most)
        return all;
    // The whole ranges from the front that fit with the last scan after them; the first one always.
    const std::string last = ",...," + std::to_string(scans.back());
    std::size_t keep = all.find(',');
    if (keep == std::string::npos) // one range
        return all;
    for (std::size_t comma = all.find(',', keep + 1);
         comma != std::string::npos && comma + last.size() <= most; comma = all.find(',', comma + 1))
        keep = comma;
    return all.substr(0, keep) + last;
}

std::string MixedDataNote(const SpectrumMembers& members) {
    if (!members.Mixed())
        return std::string();
    return std::to_string(members.centroidScans) + " centroid and " + std::to_string(members.profileScans) +
           " profile scans summed";
}

std::string ShortestNumber(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Should the conversion fail, 17 significant digits still read back as the same double.
    return ec == std::errc() ? std::string(buffer, end) : Printf("%.17g", value);
}

std::string FormatReportText(const SpectrumReport& report) {
    using util::PrintableText;
    // Texts from the run (a filter string may hold any character reference) stay on their lines.
    std::string out;
    out += "Kind:    " + report.kind + "\n";
    out += "Item:    " + PrintableText(report.item) + "\n";
    out += "Filter:  " + PrintableText(report.filter) + "\n";
    const SpectrumMembers& members = report.members;
    // Without member scans the line is just the count 0, with no parentheses, and the times read
    // "none".
    out += "Scans:   " + std::to_string(members.scans.size()) +
           (members.scans.empty() ? "" : " (" + MemberScanList(members.scans) + ")") + "\n";
    out += "Times:   " +
           (members.scans.empty()
                ? std::string("none")
                : Printf("%.2f", members.firstTime) + "-" + Printf("%.2f", members.lastTime) + " min") +
           "\n";
    out += "Labels:  " + std::to_string(report.labels.size()) + "\n";
    for (const ReportLabel& label : report.labels)
        out += Printf("%14.4f", label.mass) + Printf("%16.2f", label.intensity) + "  " +
               PrintableText(label.text) + "\n";
    const std::string mixed = MixedDataNote(members);
    // A profile report never shows the mixed note; a centroid one made from both kinds reads, for
    // example, "(centroid: 3 centroid and 2 profile scans summed)".
    out += "Peaks:   " + std::to_string(report.peaks.size()) +
           (report.profile  ? " (profile)"
            : mixed.empty() ? " (centroid)"
                            : " (centroid: " + mixed + ")") +
           "\n";
    if (!report.peaks.empty())
        out += "           m/z       intensity\n";
    for (const ReportPeak& peak : report.peaks)
        out += Printf("%14.4f", peak.mz) + Printf("%16.2f", peak.intensity) + "\n";
    return out;
}

std::string FormatReportCsv(const SpectrumReport& report) {
    std::string out = "mz,intensity,label\n";
    // Each peak searches all labels, so the time grows with peaks times labels. A peak without
    // labels keeps its empty third field.
    for (const ReportPeak& peak : report.peaks)
        out += ShortestNumber(peak.mz) + "," + ShortestNumber(peak.intensity) + "," +
               CsvField(LabelsOnPeak(report, peak)) + "\n";
    return out;
}

std::string FormatReportJson(const SpectrumReport& report) {
    return DocumentText(SpectrumDocument(report));
}

std::string FormatReport(const SpectrumReport& report, ReportFormat format) {
    switch (format) {
    case ReportFormat::Csv:
        return FormatReportCsv(report);
    case ReportFormat::Json:
        return FormatReportJson(report);
    case ReportFormat::Text:
        // Text leaves the switch for the return below, which also gives the function a result for
        // a value outside the enum.
        break;
    }
    return FormatReportText(report);
}

} // namespace msnav::formats
