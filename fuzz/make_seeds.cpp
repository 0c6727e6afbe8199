// Writes the seed corpora of the fuzz targets into <dir>/<target>/: runs from the run builder (the first
// also gzip-compressed, whole and cut short), the labels of trees filled from such a run, the filter texts of
// spectra computed from it, and status-log headers of every type with their records. Usage: make_fuzz_seeds
// <dir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "afx/afx.h"
#include "afx/treewalk.h"
#include "engine/MSnData.h"
#include "fuzz/FuzzSupport.h"
#include "rawfile/rawfile.h"
#include "tests/fixtures/RunBuilder.h"

namespace fs = std::filesystem;
using fixtures::ChainForm;
using fixtures::Ms1Scan;
using fixtures::MsnScan;

namespace {

// Creates missing directories on the way and replaces a file of the same name. The stream is a
// temporary, so the file is closed when the statement ends.
void Save(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// bytes as one gzip member.
std::string Gzip(const std::string& bytes) {
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own.
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest size the output can take, so the single deflate call with
    // Z_FINISH below has room to finish.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = (uInt)bytes.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = (uInt)out.size();
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    // total_out is read before deflateEnd releases the stream state. If deflate did not reach the
    // end, the result is empty rather than partial.
    out.resize(done ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

// Small runs in the shapes the reader handles.
std::vector<fixtures::RunSpec> Runs() {
    std::vector<fixtures::RunSpec> runs;
    fixtures::RunSpec base;
    // The later variants copy this run and address its scans by index: 0 is MS1, 1 is MS2 of
    // 445.12, 2 is MS3 of 445.12 and 300.10.
    base.scans = {Ms1Scan(0.5, {{445.12, 100.0}}), MsnScan(0.6, {445.12}, {{150.0, 20.0}, {300.1, 8.0}}),
                  MsnScan(0.7, {445.12, 300.10}, {{120.0, 5.0}})};
    runs.push_back(base);
    // One run for each other way of stating the precursor chain, with the same scans and masses
    // throughout.
    for (ChainForm form : {ChainForm::PrecursorPerStageReversed, ChainForm::ParentReferences,
                           ChainForm::FilterCvParam, ChainForm::FilterUserParam, ChainForm::MultiNotch}) {
        fixtures::RunSpec run = base;
        for (auto& scan : run.scans)
            scan.chainForm = form;
        runs.push_back(run);
    }
    // Many departures from the defaults in one run, so they are met together and not one at a
    // time.
    fixtures::RunSpec odd = base;
    odd.zlib = true;
    odd.use64bit = false;
    odd.indexed = false;
    odd.timesInSeconds = true;
    odd.nativeScanIds = false;
    odd.massResolution = 0.25;
    odd.scans[1].negative = true;
    odd.scans[1].profile = true;
    odd.scans[2].peaks.clear();          // an empty scan
    odd.scans[0].filter = std::string(); // no filter string
    runs.push_back(odd);
    fixtures::RunSpec deep;
    std::vector<double> chain;
    // The chain grows by one mass a round: order 2 has 102, order 3 has 102 and 103, and order 13
    // has twelve masses up to 113, more than the nine that filter_text_fuzzer accepts from a
    // reading.
    for (int order = 2; order <= 13; ++order) {
        chain.push_back(100.0 + order);
        deep.scans.push_back(MsnScan(0.1 * order, chain, {{50.0, 1.0}}));
    }
    runs.push_back(deep);
    return runs;
}

// Counts the parents up to the root. The label target reads a single digit, so the depth is capped
// at 9 to stay one character.
std::string Depth(const CTreeCtrl& tree, HTREEITEM item) {
    int depth = 0;
    for (HTREEITEM parent = tree.GetParentItem(item); parent != nullptr; parent = tree.GetParentItem(parent))
        ++depth;
    return std::string(1, (char)('0' + (depth > 9 ? 9 : depth)));
}

// Lines in the form labels_fuzzer takes. The top bit of the first byte, when set, turns scan items
// off there; the line feed after it is the second byte, whose clear top bit leaves normalizing
// off. Pre-order matters, because the target hangs an item under the latest one a level above.
std::string TreeLines(const CTreeCtrl& tree, char flags) {
    std::string lines(1, flags);
    lines += '\n';
    msnav::WalkPreOrder(tree, [&](HTREEITEM item) {
        lines += Depth(tree, item) + tree.GetItemText(item).ToUtf8() + "\n";
        return true;
    });
    return lines;
}

// Works on FixtureRun, the run that labels_fuzzer opens, so the labels and filters saved here name
// masses that target can find.
void LabelAndFilterSeeds(const fs::path& out) {
    CWinApp app;
    CFrameWnd frame;
    frame.Create(nullptr, L"seeds");
    app.m_pMainWnd = &frame;
    CTreeCtrl tree;
    tree.Create(TVS_HASLINES, CRect(0, 0, 1, 1), &frame, 1);
    CRawfile raw(CString(fuzzing::FixtureRun().c_str()), 0);
    CMSnData engine(&tree);
    engine.RetrieveMSnInfo(&raw);
    int n = 0;
    // The tree is filled again after the state changes, and the flag byte saved with it repeats
    // that state: 0x00 with scan items, 0x80 without.
    for (bool scans : {true, false}) {
        engine.SetIncludeSingleScanState(scans);
        engine.FillTree();
        Save(out / "labels", "tree-" + std::to_string(n++), TreeLines(tree, scans ? 0x00 : (char)0x80));
    }

    // Filter texts: the raw filters of the run's scans and the texts of computed spectra.
    CVirtualMS* stream = raw.GetVirtualMS();
    // Follows the stream's own numbering from the first scan until -1, with no assumption that
    // scan numbers are consecutive.
    for (int scan = stream->GetRunHeader().RunHeader().nFirstScan; scan != -1;
         scan = stream->GetNextScanIndex(scan, nullptr)) {
        std::unique_ptr<CRawScan> read(stream->GetScan(scan));
        Save(out / "filter_text", "raw-" + std::to_string(scan),
             read->GetFilter(nullptr, nullptr).GetFilterString(-1, -1, 2).ToUtf8());
    }
    CStringArray* filters = engine.GetProcessingFilters();
    // The filter list may be null, in which case no texts of computed spectra are saved.
    for (int i = 0; filters && i < filters->GetSize(); ++i) {
        CString label = filters->GetAt(i);
        int scans = 0, first = 0, last = 0;
        double firstTime = 0.0, lastTime = 0.0;
        delete engine.UseMSnFilter(&raw, &label, scans, first, last, firstTime, lastTime);
        CString filter;
        // What is kept is the text the call leaves in filter; the returned spectrum belongs to the
        // caller and is deleted at once.
        delete engine.TotalCompositeSpectra(&raw, filter, 445.12, 0.0, 100.0);
        Save(out / "filter_text", "total-" + std::to_string(i), filter.ToUtf8());
        // An order and masses ahead of a raw filter, for the writers.
        std::string framed(40, '\0');
        // Order 3 uses the first two masses as its precursor chain, and the target passes the last
        // two as the mass range. The doubles start right at offset 4, without padding, as Take
        // reads them.
        const std::int32_t order = 3;
        const double masses[4] = {445.12, 300.10, 80.0, 2000.0};
        std::memcpy(framed.data(), &order, 4);
        std::memcpy(framed.data() + 4, masses, sizeof masses);
        Save(out / "filter_text", "framed-" + std::to_string(i), framed + "+ c NSI Full ms3 [80.00-2000.00]");
    }
    // Locals are destroyed in reverse order, so the frame goes before the app; clearing the
    // pointer keeps the app from holding a destroyed window.
    app.m_pMainWnd = nullptr;
}

// Both seeds are a header followed directly by one record. The header is an item count, then for
// each item a type byte, a two-byte length with the low byte first, and a label ended by a zero
// byte.
void StatusLogSeeds(const fs::path& out) {
    // One item of each type code, then a record holding a value of each.
    std::string header(1, (char)14);
    std::string record;
    for (int type = 0; type <= 13; ++type) {
        const int length = type == 12 || type == 13 ? 8 : 2;
        header += (char)type;
        header += (char)(length & 0xFF);
        header += (char)(length >> 8);
        header += "Item " + std::to_string(type) + ":";
        header += '\0';
        // Bytes per value, indexed by type. For types 12 and 13 this is per character and is
        // multiplied by the length: type 13 takes 2 * 8 = 16 bytes, while type 0 adds nothing to
        // the record.
        static const int sizes[14] = {0, 1, 1, 1, 1, 1, 2, 2, 4, 4, 4, 8, 1, 2};
        const int bytes = sizes[type] * (type >= 12 ? length : 1);
        for (int b = 0; b < bytes; ++b)
            record += (char)(type == 13 ? (b % 2 ? 0 : 'a' + b / 2) : 'A' + b);
    }
    Save(out / "status_log", "every-type", header + record);
    // What a run written by this library holds: text items of 75 characters.
    std::string texts(1, (char)2);
    for (const char* label : {"Source File Name :", "Filter :"}) {
        texts += (char)13;
        texts += (char)75;
        texts += '\0';
        texts += label;
        texts += '\0';
    }
    // Two items of 75 characters at two bytes each make 300 bytes. The 'x' lands on the first of
    // them, so the first text is "x" and the second is empty.
    texts += std::string(300, '\0');
    texts[texts.size() - 300] = 'x';
    Save(out / "status_log", "text-items", texts);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <dir>\n");
        return 2;
    }
    const fs::path out = argv[1];
    int n = 0;
    // The runs share one temporary path, so a file is read and saved before the next run is
    // written. A run that cannot be written ends the program with 1, leaving the seeds saved so
    // far.
    for (const fixtures::RunSpec& run : Runs()) {
        const std::string path = fixtures::TempPath("seed.mzML");
        if (!fixtures::WriteRun(run, path))
            return 1;
        const std::string bytes = Slurp(path);
        // Tested before n is raised below, so this holds for the base run alone.
        if (n == 0) {
            const std::string packed = Gzip(bytes);
            Save(out / "open_run", "run-gzip", packed);
            Save(out / "open_run", "run-gzip-cut-short", packed.substr(0, packed.size() / 2));
        }
        Save(out / "open_run", "run-" + std::to_string(n++), bytes);
        fs::remove(path);
    }
    LabelAndFilterSeeds(out);
    StatusLogSeeds(out);
    return 0;
}
