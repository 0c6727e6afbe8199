// The output formats of a spectrum report: text for reading, CSV for spreadsheets, JSON for programs.
#pragma once

#include <string>

#include "host/MsnSpectrumReport.h"

namespace msnav::host {

enum class ReportFormat { Text, Csv, Json };

// "text", "csv" or "json"; anything else throws UsageError naming the option.
ReportFormat ParseReportFormat(const std::string& option, const std::string& text);

// Kind, item, filter, scans, times, then the labels and the peaks, in aligned columns.
std::string FormatReportText(const SpectrumReport& report);

// One row per peak: "mz,intensity,label". The label column holds the texts of the labels placed on that
// peak (labels take their masses from the spectrum's peaks); numbers in their shortest exact form.
std::string FormatReportCsv(const SpectrumReport& report);

// The spectrum document (host/documents/SpectrumDocument.h) as text.
std::string FormatReportJson(const SpectrumReport& report);

std::string FormatReport(const SpectrumReport& report, ReportFormat format);

// The shortest text that reads back as exactly the same double ("445.12", "1e+06").
std::string ShortestNumber(double value);

} // namespace msnav::host
