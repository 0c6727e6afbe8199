// The output formats of a spectrum report: text for reading, CSV for spreadsheets, JSON for programs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "session/MsnSpectrumReport.h"

namespace msnav::formats {

using namespace session;

enum class ReportFormat { Text, Csv, Json };

// "text", "csv" or "json"; anything else throws UsageError naming the option.
ReportFormat ParseReportFormat(const std::string& option, const std::string& text);

// Kind, item, filter, the member scans and their times, then the labels and the peaks, in aligned
// columns.
std::string FormatReportText(const SpectrumReport& report);

// One row per peak: "mz,intensity,label". The label column holds the texts of the labels placed on that
// peak (labels take their masses from the spectrum's peaks); numbers in their shortest exact form.
std::string FormatReportCsv(const SpectrumReport& report);

// The spectrum document (formats/SpectrumDocument.h) as text.
std::string FormatReportJson(const SpectrumReport& report);

std::string FormatReport(const SpectrumReport& report, ReportFormat format);

// Scan numbers as the libraries' SCANS write them, runs of consecutive numbers as ranges
// ("5-7,15,25-27,36"). A list longer than most characters keeps the ranges that fit and ends with the
// last scan ("5-7,15,...,36"); "" for no scan.
std::string MemberScanList(const std::vector<int>& scans, std::size_t most = std::string::npos);

// "N centroid and M profile scans summed" for a sum of both kinds, which is reported as centroid peaks;
// "" for a sum of one kind.
std::string MixedDataNote(const SpectrumMembers& members);

// The shortest text that reads back as exactly the same double ("445.12", "1e+06").
std::string ShortestNumber(double value);

} // namespace msnav::formats
