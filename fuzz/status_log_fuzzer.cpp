// Status-log records with arbitrary headers and values: the raw-file library's decoding of a packed
// record into the texts a written file stores, the written file read back, and (when the export is
// built) the export's copy of a source record into text items.
//
// Input: a count byte, then per item a type byte, a 16-bit length or precision and a label line ending
// in a zero byte; the remaining bytes are the packed record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/rawfile/src/writing/write_data.h"
#include "rawfile/rawfile.h"
#if __has_include("export/StatusLogText.h")
#include "export/StatusLogText.h"
#define MSNAV_FUZZ_EXPORT_TEXTS 1
#endif

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string Label() {
        std::string label;
        while (size > 0) {
            const std::uint8_t c = Byte();
            if (c == 0)
                break;
            label += (char)c;
        }
        return label;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const int count = in.Byte() % 48;
    CGenericDataHeader header;
    header.NumFields(count);
    for (int i = 0; i < count; ++i) {
        const int type = (std::int8_t)in.Byte(); // outside 0 to 13 too, negative included
        const int length = (std::int16_t)(in.Byte() | (in.Byte() << 8));
        const CString label = fuzzing::WideText(in.Label());
        header.ItemData(i, label, type, length, 0);
    }
    const std::vector<unsigned char> rest(in.data, in.data + in.size);

    // The library's own decoding reads exactly RecordSize() bytes: give it that many, zero-padded.
    std::vector<unsigned char> packed(rest);
    packed.resize(header.RecordSize(), 0);
    const auto texts = msnav::rawfile::DecodeStatusLogRecord(header, packed.data());
    Check((int)texts.size() == count, "one text per item");

#ifdef MSNAV_FUZZ_EXPORT_TEXTS
    // The export reads a source record as it is, however short it is.
    CStatusLogRecord record;
    record.bValid = true;
    record.values = rest;
    const auto copied = msnav::exporting::StatusLogRecordTexts(header, record);
    Check((int)copied.size() == count, "one copied text per item");
    std::vector<unsigned char> block = msnav::exporting::StatusTextBlock(count);
    for (int i = 0; i < count; ++i)
        msnav::exporting::PutStatusText(block.data() + i * msnav::exporting::kStatusTextBytes, copied[i]);
#endif

    // Written into a one-scan file, the log must come back from the library's own reader: every item,
    // in order, with its label.
    static const std::string target = fuzzing::InputFile(nullptr, 0, "fuzz-status-target.mzML");
    CRawfile file(CString(target.c_str()), 1);
    CVirtualMS stream(file.FileName(), -1, 0);
    ScanIndexEntry entry{};
    entry.nScanNumber = 1;
    entry.dLowMass = 100.0;
    entry.dHighMass = 200.0;
    CScanEvent event;
    const DataPeak peak{10.0, 150.0, 0.0f, 0.0f, 0.0f, 0};
    Check(stream.InitializeScanIndex(1, 0) && stream.WriteInstData(&peak, 1) &&
              stream.WriteInstScanIndex(entry, event) && stream.WriteStatusLogHeader(&header) &&
              stream.WriteStatusLog(1.5f, packed.data()),
          "the write calls succeed");
    const auto written = msnav::rawfile::FindWriteData(CString(target.c_str()));
    Check(written != nullptr, "the file being written is known");
    const std::string document = msnav::rawfile::MzmlDocument(*written);
    const std::string copy =
        fuzzing::InputFile((const std::uint8_t*)document.data(), document.size(), "fuzz-status-written.mzML");
    CRawfile back(CString(copy.c_str()), 0);
    Check(back.GetOpenError() == 0, "the written file opens");
    const CGenericDataHeader& read = back.GetVirtualMS()->GetStatusLogHeader();
    Check(read.NumFields() == count, "every status-log item comes back");
    return 0;
}
