// The spectral-library writers: the exact text of MGF and MSP blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/library/LibraryText.h"
#include "formats/library/MgfWriter.h"
#include "formats/library/MspWriter.h"

using namespace msnav::formats::library;

namespace {

// The values are chosen to show the formatting: a precursor and peaks with more digits than are
// written, a time with a rounding residue, and scans out of order. Charge, polarity, collision
// energy and instrument are left unset, so a block made from this spectrum must not have their
// lines.
LibrarySpectrum Ms3Composite() {
    LibrarySpectrum s;
    s.label = "Composite spectrum MS3 788.90,650.40";
    s.run = "run one.mzML";
    s.msLevel = 3;
    s.precursors = {788.903124, 650.4};
    s.retentionSeconds = 879.6000000000001;
    s.scans = {33, 10, 11, 20, 21, 32};
    s.peaks = {{179.1769, 14203.9}, {179.74120000000002, 51.03333333333333}, {795.2096, 0.1}};
    s.filter = "+ c NSI Full CMP ms3 788.90 650.40 [175.00-804.00]";
    return s;
}

} // namespace

TEST(LibraryWriters, MgfBlockHasTheFieldsThenThePeaks) {
    // PEPMASS is the first precursor and PRECURSORS lists them all, with five decimals each. The
    // scans 33, 10, 11, 20, 21, 32 are sorted and joined to 10-11,20-21,32-33. The filter does not
    // appear in this format, and the block ends with an empty line.
    EXPECT_EQ(MgfBlock(Ms3Composite()), "BEGIN IONS\n"
                                        "TITLE=Composite spectrum MS3 788.90,650.40 (run run one.mzML)\n"
                                        "PEPMASS=788.90312\n"
                                        "MSLEVEL=3\n"
                                        "RTINSECONDS=879.6\n"
                                        "SCANS=10-11,20-21,32-33\n"
                                        "PRECURSORS=788.90312,650.40000\n"
                                        "179.17690 14203.9\n"
                                        "179.74120 51.0333\n"
                                        "795.20960 0.1\n"
                                        "END IONS\n"
                                        "\n");
    // What the member scans agree on: the charge, the polarity, the energy, the instrument.
    LibrarySpectrum known = Ms3Composite();
    // Charge and polarity make one field together: 2 and "negative" give "2-".
    known.charge = 2;
    known.polarity = "negative";
    known.collisionEnergy = 27.5;
    // The line break must become a space. Otherwise "END IONS" would stand on a line of its own
    // and end the block before its peaks.
    known.instrument = "Orbital trap\nEND IONS";
    const std::string block = MgfBlock(known);
    // The lines are searched for as one piece, so their order is checked too, with CHARGE between
    // PEPMASS and MSLEVEL.
    EXPECT_NE(block.find("PEPMASS=788.90312\nCHARGE=2-\nMSLEVEL=3\nIONMODE=negative\n"), std::string::npos)
        << block;
    // The piece runs into the first peak, which shows that these two are the last fields before
    // the peaks.
    EXPECT_NE(block.find("\nCOLLISION_ENERGY=27.5\nSOURCE_INSTRUMENT=Orbital trap END IONS\n179.17690 "),
              std::string::npos)
        << block;
}

TEST(LibraryWriters, MspBlockHasNameTypePrecursorCommentAndCountedPeaks) {
    LibrarySpectrum s = Ms3Composite();
    // Changes the end of the comment to Data=profile; the spectrum of the hostile-values test
    // leaves the flag alone and gets Data=centroid.
    s.profile = true;
    EXPECT_EQ(MspBlock(s), "Name: Composite spectrum MS3 788.90,650.40\n"
                           "Spectrum_type: MS3\n"
                           "PrecursorMZ: 788.90312\n"
                           "Comment: Run=\"run one.mzML\" Precursors=788.90312,650.40000 RetentionTime=879.6 "
                           "Scans=10-11,20-21,32-33 Filter=\"+ c NSI Full CMP ms3 788.90 650.40 "
                           "[175.00-804.00]\" Data=profile\n"
                           "Num peaks: 3\n"
                           "179.17690 14203.9\n"
                           "179.74120 51.0333\n"
                           "795.20960 0.1\n"
                           "\n");
    // The known values get lines of their own between PrecursorMZ and Comment. Unlike in MGF, the
    // charge has no sign here and the polarity is the single letter P.
    s.charge = 3;
    s.polarity = "positive";
    s.collisionEnergy = 35.0;
    s.instrument = "Hybrid IT-FT";
    // A search backwards from position 0 can match only at the start, so this compares the
    // beginning of the block and leaves the rest to the check above.
    EXPECT_EQ(MspBlock(s).rfind("Name: Composite spectrum MS3 788.90,650.40\nSpectrum_type: MS3\n"
                                "PrecursorMZ: 788.90312\nCharge: 3\nIon_mode: P\nCollision_energy: 35\n"
                                "Instrument: Hybrid IT-FT\nComment: ",
                                0),
              0u)
        << MspBlock(s);
}

// What cannot be written as it is: a value that would break its line or field, numbers that are not
// finite, a spectrum with nothing known about its origin.
TEST(LibraryWriters, HostileAndMissingValuesStayInsideTheirFields) {
    LibrarySpectrum s;
    // Each control character becomes one space, so "\r\t" leaves two spaces before the b.
    s.label = "a\nEND IONS\r\tb";
    // The quote may stay in the MGF title, which has no quotes around it. In the MSP comment the
    // run's name is quoted, so there it becomes a single quote and cannot end the value early.
    s.run = "x\"y.mzML";
    s.msLevel = 2;
    // A time that is not a number leaves its field out, in both formats.
    s.retentionSeconds = std::numeric_limits<double>::quiet_NaN();
    // The peak of infinite intensity is dropped, and the MSP count must follow: "Num peaks: 2" for
    // three peaks given. Negative zero loses its sign.
    s.peaks = {{100.0, std::numeric_limits<double>::infinity()}, {-0.0, 5.0}, {1e300, 1e-300}};
    EXPECT_EQ(MgfBlock(s), "BEGIN IONS\n"
                           "TITLE=a END IONS  b (run x\"y.mzML)\n"
                           "MSLEVEL=2\n"
                           "0.00000 5\n"
                           "1e+300 1e-300\n"
                           "END IONS\n"
                           "\n");
    EXPECT_EQ(MspBlock(s), "Name: a END IONS  b\n"
                           "Spectrum_type: MS2\n"
                           "Comment: Run=\"x'y.mzML\" Data=centroid\n"
                           "Num peaks: 2\n"
                           "0.00000 5\n"
                           "1e+300 1e-300\n"
                           "\n");
}

TEST(LibraryWriters, DocumentsAreTheBlocksInOrder) {
    LibrarySpectrum first = Ms3Composite(), second = Ms3Composite();
    second.label = "Total composite spectrum for 788.90";
    EXPECT_EQ(MgfDocument({first, second}), MgfBlock(first) + MgfBlock(second));
    EXPECT_EQ(MspDocument({first, second}), MspBlock(first) + MspBlock(second));
    // No spectra give an empty text, without any header or line end.
    EXPECT_EQ(MgfDocument({}), "");
}

TEST(LibraryWriters, NumbersAreShortestExactAndScanListsCompressRuns) {
    struct NumberCase {
        double value;
        const char* text;
    };
    const NumberCase numbers[] = {{0.1, "0.1"},   {788.9, "788.9"}, {1.0 / 3.0, "0.3333333333333333"},
                                  {-2.5, "-2.5"}, {-0.0, "0"},      {123456789012.0, "123456789012"}};
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(Number(c.value), c.text);
        // Reading the text back must give the same double, which is why a third needs sixteen
        // digits. Negative zero passes although it is written "0", because the two zeros compare
        // equal.
        EXPECT_EQ(std::stod(Number(c.value)), c.value);
    }
    struct ScanCase {
        std::vector<int> scans;
        const char* text;
    };
    // The scans may come unsorted and with duplicates: 9, 3, 3, 4 becomes "3-4,9". Two neighbours
    // already make a range, while 1, 3, 5 has gaps and stays a list.
    const ScanCase lists[] = {
        {{}, ""}, {{7}, "7"}, {{3, 4, 5, 9}, "3-5,9"}, {{9, 3, 3, 4}, "3-4,9"}, {{1, 3, 5}, "1,3,5"}};
    for (const ScanCase& c : lists)
        EXPECT_EQ(ScanList(c.scans), c.text);
}

// m/z with five decimals, intensities with six significant digits and no exponent where a reader
// would not expect one, times to the millisecond: the library's numbers, not every digit of a sum.
TEST(LibraryWriters, NumbersHaveAFixedSufficientPrecision) {
    // A plain function pointer lets the three formatters share one table.
    struct Case {
        std::string (*format)(double);
        double value;
        const char* text;
    };
    // Six significant digits turn 12345678.9 into 12345700, with zeros in place of an exponent,
    // and 999999.7 carries over to 1000000. Very large or small values still get an exponent, as
    // 1e300 and 0.000012345 do. A time of 0.0004 s is below half a millisecond and becomes "0".
    const Case cases[] = {
        {MzNumber, 183.19700000000003, "183.19700"},
        {MzNumber, 120.066123456, "120.06612"},
        {MzNumber, -0.0, "0.00000"},
        {MzNumber, 2e9, "2e+09"},
        {IntensityNumber, 183.19700000000003, "183.197"},
        {IntensityNumber, 51.03333333333333, "51.0333"},
        {IntensityNumber, 0.0, "0"},
        {IntensityNumber, 6.0e7, "60000000"},
        {IntensityNumber, 12345678.9, "12345700"},
        {IntensityNumber, 999999.7, "1000000"},
        {IntensityNumber, 0.000012345, "1.2345e-05"},
        {IntensityNumber, 1e300, "1e+300"},
        {SecondsNumber, 877.8000000000001, "877.8"},
        {SecondsNumber, 30.0, "30"},
        {SecondsNumber, 0.0004, "0"},
    };
    // The failure text gives the value but not the formatter, and 183.19700000000003 is in the
    // table for two of them; the expected text tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.format(c.value), c.text) << c.value;
}
