// The mzML document of a one-scan file (see writing/write_data.h for what goes where). Written by hand so
// that the bytes are fixed: the same data always give the same file.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "activation/activation_table.h"
#include "rawfile/mzml_encoding.h"
#include "writing/write_data.h"

namespace msnav::rawfile {
namespace {

// Builds mzML text by appending to strings, with two ways in that share HeadXml and SpectrumXml.
// MzmlDocument turns one WriteData into a whole document held in memory, including its index and
// checksum. RunHeadXml and ConversionProcessingId instead serve a writer that sends out many
// spectra one by one and adds the index itself. Elements refer to each other by id, so the
// constants here are used both where an id is declared and where it is referenced. Offsets are
// read from the length of the text so far, which makes the order of the appends part of the
// format.
constexpr const char* kSoftware = "msnav";
constexpr const char* kVersion = MSNAV_VERSION; // the project's version, set by the build
constexpr const char* kConversion = "msnav_export";
constexpr const char* kStatusLog = "status_log";

std::string CvMz(const char* accession, const char* name, double mz) {
    return CvParamUnit(accession, name, XmlNumber(mz), "MS", "MS:1000040", "m/z");
}

std::string CvCounts(const char* accession, const char* name, double value) {
    return CvParamUnit(accession, name, XmlNumber(value), "MS", "MS:1000131", "number of detector counts");
}

// The name is escaped here but the value is inserted as it stands, so callers pass text already
// run through XmlAttribute or XmlNumber. Escaping it again here would turn "&amp;" into
// "&amp;amp;".
std::string UserParam(const std::wstring& name, const std::string& value, const char* type) {
    return "<userParam name=\"" + XmlAttribute(name) + "\" value=\"" + value + "\" type=\"" + type + "\"/>\n";
}

// An MS order below 1 counts as level 1. SpectrumXml applies the same rule, so the file content in
// the head and the spectrum's own terms agree.
int MsLevel(const WriteData& data) {
    return data.event.MSOrder() >= 1 ? data.event.MSOrder() : 1;
}

int ScanNumber(const WriteData& data) {
    return data.entry.nScanNumber >= 1 ? data.entry.nScanNumber : 1;
}

// Used for the spectrum's id and for the idRef of its index entry, which must be identical for a
// reader to find the spectrum.
std::string NativeId(const WriteData& data) {
    return "scan=" + std::to_string(ScanNumber(data));
}

// The method's term from the shared table; a name the table does not know is kept in a user parameter
// that the readers take back, and a stage whose method is not known (an empty name) names none. An energy
// that is not known is left out.
std::string Activation(const CMSReaction& reaction) {
    std::string out = "<activation>\n", other;
    const std::string name = reaction.m_strActivation.ToUtf8();
    if (const ActivationMethod* method = FindActivation(name))
        out += CvParam(std::string(method->term.accession).c_str(), std::string(method->term.name).c_str());
    else if (!name.empty()) // after the cvParams, as the schema orders them
        other = UserParam(std::wstring(kOtherActivationParam.begin(), kOtherActivationParam.end()),
                          XmlAttribute(reaction.m_strActivation.str()), "xsd:string");
    // Only NaN and the infinities count as not known; an energy of 0 is written as 0.
    if (std::isfinite(reaction.GetEnergy()))
        out += CvParamUnit("MS:1000045", "collision energy", XmlNumber(reaction.GetEnergy()), "UO",
                           "UO:0000266", "electronvolt");
    return out + other + "</activation>\n";
}

// One precursor per stage, first stage first, each tagged with its ms level.
std::string PrecursorList(const CScanEvent& event) {
    const int stages = event.NumReactions();
    // Without stages the element is left out altogether, since the schema wants at least one
    // precursor in a list.
    if (stages == 0)
        return "";
    std::string out = "<precursorList count=\"" + std::to_string(stages) + "\">\n";
    for (int i = 0; i < stages; ++i) {
        const CMSReaction& reaction = event.Reaction(i);
        out += "<precursor>\n<isolationWindow>\n";
        out += CvMz("MS:1000827", "isolation window target m/z", reaction.GetPrecursorMass());
        // The level is the one the precursor was isolated from, counted from 1: an event with two
        // reactions (MS3) gets 1 and 2.
        out += UserParam(L"ms level", std::to_string(i + 1), "xsd:int");
        out += "</isolationWindow>\n<selectedIonList count=\"1\">\n<selectedIon>\n";
        out += CvMz("MS:1000744", "selected ion m/z", reaction.GetPrecursorMass());
        // A charge of 0 or less means not known and writes no term.
        if (reaction.GetCharge() > 0)
            out += CvParam("MS:1000041", "charge state", std::to_string(reaction.GetCharge()));
        out += "</selectedIon>\n</selectedIonList>\n";
        out += Activation(reaction);
        out += "</precursor>\n";
    }
    return out + "</precursorList>\n";
}

// Peaks hold mass and intensity side by side, while mzML wants one array for each, so this is
// called twice over the same peaks and picks one member per call. The encodedLength attribute
// counts base64 characters, not raw bytes: 3 peaks make 24 bytes and a length of 32. No peaks give
// an empty array with length 0.
std::string BinaryArray(const DataPeak* peaks, std::size_t count, bool mz) {
    std::vector<unsigned char> bytes(count * sizeof(double));
    for (std::size_t i = 0; i < count; ++i) {
        const double value = mz ? peaks[i].dMass : peaks[i].dIntensity;
        std::memcpy(bytes.data() + i * sizeof(double), &value, sizeof(double)); // little-endian host
    }
    const std::string encoded = Base64(bytes);
    std::string out = "<binaryDataArray encodedLength=\"" + std::to_string(encoded.size()) + "\">\n";
    out += CvParam("MS:1000523", "64-bit float") + CvParam("MS:1000576", "no compression");
    out += mz ? CvParamUnit("MS:1000514", "m/z array", "", "MS", "MS:1000040", "m/z")
              : CvParamUnit("MS:1000515", "intensity array", "", "MS", "MS:1000131",
                            "number of detector counts");
    return out + "<binary>" + encoded + "</binary>\n</binaryDataArray>\n";
}

} // namespace

// Appends the children in the order the schema fixes: parameters, scan list, precursors, arrays.
// The id and dataProcessingRef are inserted unescaped, so they must hold no XML special
// characters. The parts only refer to the entry, the event and the peaks, which must stay alive
// during the call.
std::string SpectrumXml(const SpectrumParts& parts) {
    const ScanIndexEntry& entry = parts.entry;
    const CScanEvent& event = parts.event;
    const int msLevel = event.MSOrder() >= 1 ? event.MSOrder() : 1;
    std::string out = "<spectrum index=\"" + std::to_string(parts.index) + "\" id=\"" + parts.id +
                      "\" defaultArrayLength=\"" + std::to_string(parts.count) + "\"";
    if (!parts.dataProcessingRef.empty())
        out += " dataProcessingRef=\"" + parts.dataProcessingRef + "\"";
    out += ">\n";
    out += CvParam("MS:1000511", "ms level", std::to_string(msLevel));
    out += msLevel > 1 ? CvParam("MS:1000580", "MSn spectrum") : CvParam("MS:1000579", "MS1 spectrum");
    // Polarity 0 is negative and every other value positive; likewise, below, data type 1 is
    // profile and every other value centroid.
    out += event.m_cPolarity == 0 ? CvParam("MS:1000129", "negative scan")
                                  : CvParam("MS:1000130", "positive scan");
    out += event.m_cDataType == 1 ? CvParam("MS:1000128", "profile spectrum")
                                  : CvParam("MS:1000127", "centroid spectrum");
    if (!parts.title.empty())
        out += CvParam("MS:1000796", "spectrum title", XmlAttribute(parts.title));
    out += CvCounts("MS:1000285", "total ion current", entry.dTIC);
    // A base peak intensity of 0, below 0 or NaN drops both base peak terms, while the total ion
    // current is written in every case.
    if (entry.dBasePeakIntensity > 0.0) {
        out += CvMz("MS:1000504", "base peak m/z", entry.dBasePeakMass);
        out += CvCounts("MS:1000505", "base peak intensity", entry.dBasePeakIntensity);
    }
    // Takes the first and last peak without searching, so the two terms are right only for peaks
    // in ascending m/z order. The check also keeps an empty spectrum from reading peaks[0].
    if (parts.count > 0) {
        out += CvMz("MS:1000528", "lowest observed m/z", parts.peaks[0].dMass);
        out += CvMz("MS:1000527", "highest observed m/z", parts.peaks[parts.count - 1].dMass);
    }
    for (const auto& [name, value] : parts.userParams) // after the cvParams, as the schema orders them
        out += UserParam(name, XmlAttribute(value), "xsd:string");
    out += "<scanList count=\"1\">\n" + CvParam("MS:1000571", "sum of spectra") + "<scan>\n";
    out += CvParamUnit("MS:1000016", "scan start time", XmlNumber(entry.dStartTime), "UO", "UO:0000031",
                       "minute");
    if (!parts.filter.empty())
        out += CvParam("MS:1000512", "filter string", XmlAttribute(parts.filter));
    double low = entry.dLowMass, high = entry.dHighMass;
    // The event's first range replaces both limits at once, with no return to the entry's values.
    // With an entry of 100 to 2000 and an event range of 0 to 0, the test below fails and no
    // window is written.
    if (event.NumMassRanges() > 0) {
        low = event.Range(0).m_dLow;
        high = event.Range(0).m_dHigh;
    }
    if (high > low) {
        out += "<scanWindowList count=\"1\">\n<scanWindow>\n";
        out += CvMz("MS:1000501", "scan window lower limit", low);
        out += CvMz("MS:1000500", "scan window upper limit", high);
        out += "</scanWindow>\n</scanWindowList>\n";
    }
    out += "</scan>\n</scanList>\n";
    out += PrecursorList(event);
    out += "<binaryDataArrayList count=\"2\">\n";
    // m/z comes first, then intensity. Both arrays are written even when there are no peaks, which
    // keeps the count of 2 true.
    out += BinaryArray(parts.peaks, parts.count, true) + BinaryArray(parts.peaks, parts.count, false);
    return out + "</binaryDataArrayList>\n</spectrum>\n";
}

namespace {

// Borrows the peaks from data, which is enough because the XML is built before returning. The
// index stays at its default of 0, the only position in a one-scan document.
std::string Spectrum(const WriteData& data) {
    SpectrumParts parts(data.entry, data.event);
    parts.peaks = data.peaks.data();
    parts.count = data.peaks.size();
    parts.id = NativeId(data);
    parts.filter = data.filter;
    // Tests the same flag as DataProcessingList, so the reference is written exactly when the
    // entry it names exists.
    if (data.hasStatusLogHeader)
        parts.dataProcessingRef = kStatusLog;
    return SpectrumXml(parts);
}

// The params are finished XML elements, placed after the cvParam because the schema puts
// userParams last.
std::string ProcessingMethod(const std::string& params) {
    return std::string("<processingMethod order=\"0\" softwareRef=\"") + kSoftware + "\">\n" +
           CvParam("MS:1000544", "Conversion to mzML") + params + "</processingMethod>\n";
}

// The conversion entry is always present, as the spectrum list's default refers to it. A
// status-log header adds a second entry, and the count must follow the same flag.
std::string DataProcessingList(const WriteData& data) {
    std::string out =
        "<dataProcessingList count=\"" + std::to_string(data.hasStatusLogHeader ? 2 : 1) + "\">\n";
    out += std::string("<dataProcessing id=\"") + kConversion + "\">\n" + ProcessingMethod("") +
           "</dataProcessing>\n";
    if (data.hasStatusLogHeader) {
        std::string params;
        if (data.hasStatusLog) {
            // The time is a float and so takes the float form of XmlNumber: 0.1f is written as
            // 0.1, not as 0.10000000149011612.
            params += UserParam(L"status log time", XmlNumber(data.statusLogTime), "xsd:float");
            for (const StatusLogText& item : data.statusLog)
                params += UserParam(item.label, XmlAttribute(item.text), "xsd:string");
        } else { // a header without a record: the labels with empty texts
            for (int i = 0; i < data.statusLogHeader.NumFields(); ++i)
                params += UserParam(data.statusLogHeader[i].m_strLabel.str(), "", "xsd:string");
        }
        out += std::string("<dataProcessing id=\"") + kStatusLog + "\">\n" + ProcessingMethod(params) +
               "</dataProcessing>\n";
    }
    return out + "</dataProcessingList>\n";
}

} // namespace

// Covers what both kinds of document have in common and stops before the data processing list,
// where they differ. The software id is what ProcessingMethod refers to, and IC1 is what the run
// start tags refer to, so these must change together.
std::string HeadXml(bool msn, const std::wstring& instrumentModel) {
    std::string out = "<cvList count=\"2\">\n"
                      "<cv id=\"MS\" fullName=\"Proteomics Standards Initiative Mass Spectrometry Ontology\" "
                      "version=\"4.1.30\" "
                      "URI=\"https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo\"/>\n"
                      "<cv id=\"UO\" fullName=\"Unit Ontology\" version=\"09:04:2014\" "
                      "URI=\"https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/"
                      "master/unit.obo\"/>\n"
                      "</cvList>\n";
    out += "<fileDescription>\n<fileContent>\n";
    out += msn ? CvParam("MS:1000580", "MSn spectrum") : CvParam("MS:1000579", "MS1 spectrum");
    out += "</fileContent>\n</fileDescription>\n";
    out += std::string("<softwareList count=\"1\">\n<software id=\"") + kSoftware + "\" version=\"" +
           kVersion + "\">\n" + CvParam("MS:1000799", "custom unreleased software tool", kSoftware) +
           "</software>\n</softwareList>\n";
    out += "<instrumentConfigurationList count=\"1\">\n<instrumentConfiguration id=\"IC1\">\n" +
           CvParam("MS:1000031", "instrument model", XmlAttribute(instrumentModel)) +
           "</instrumentConfiguration>\n</instrumentConfigurationList>\n";
    return out;
}

namespace {

// Leaves the run element open; MzmlDocument closes it after the spectrum list. The parameter goes
// directly after the start tag because the schema puts a run's parameters before its spectrum
// list.
std::string Head(const WriteData& data) {
    std::string out = HeadXml(MsLevel(data) > 1, data.instrumentModel);
    out += DataProcessingList(data);
    out += "<run id=\"run\" defaultInstrumentConfigurationRef=\"IC1\">\n";
    // The flag decides, not the value: once a resolution was collected it is written, even if it
    // is not finite.
    if (data.hasMassResolution)
        out += UserParam(L"instrument mass resolution", XmlNumber(data.massResolution), "xsd:double");
    return out;
}

} // namespace

std::string RunHeadXml(bool msn, const std::wstring& instrumentModel, double massResolution) {
    std::string out = HeadXml(msn, instrumentModel);
    out += std::string("<dataProcessingList count=\"1\">\n<dataProcessing id=\"") + kConversion + "\">\n" +
           ProcessingMethod("") + "</dataProcessing>\n</dataProcessingList>\n";
    out += "<run id=\"run\" defaultInstrumentConfigurationRef=\"IC1\">\n";
    // There is no flag on this path, so a caller passes NaN or an infinity to leave the resolution
    // out.
    if (std::isfinite(massResolution))
        out += UserParam(L"instrument mass resolution", XmlNumber(massResolution), "xsd:double");
    return out;
}

const char* ConversionProcessingId() {
    return kConversion;
}

// Head, spectrum, index and checksum are appended strictly in this order, as each later part
// describes the bytes before it.
std::string MzmlDocument(const WriteData& data) {
    const char* ns = "http://psi.hupo.org/ms/mzml";
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    doc += std::string("<indexedmzML xmlns=\"") + ns + "\">\n";
    doc += std::string("<mzML xmlns=\"") + ns + "\" version=\"1.1.0\">\n";
    doc += Head(data);
    doc += std::string("<spectrumList count=\"1\" defaultDataProcessingRef=\"") + kConversion + "\">\n";
    // The string holds UTF-8, so its size is a byte offset, here that of the "<" of the spectrum
    // tag. Text inserted earlier in the document after this point would make the offset wrong.
    const std::size_t spectrumOffset = doc.size();
    doc += Spectrum(data);
    doc += "</spectrumList>\n</run>\n</mzML>\n";
    // The newline after the mzML end tag is already in, so this is the position of the "<" of
    // indexList.
    const std::size_t indexOffset = doc.size();
    doc += "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
    doc += "<offset idRef=\"" + NativeId(data) + "\">" + std::to_string(spectrumOffset) + "</offset>\n";
    doc += "</index>\n</indexList>\n";
    doc += "<indexListOffset>" + std::to_string(indexOffset) + "</indexListOffset>\n<fileChecksum>";
    // The checksum covers the file up to and including the opening tag of its own element.
    doc += Sha1Hex(doc) + "</fileChecksum>\n</indexedmzML>\n";
    return doc;
}

} // namespace msnav::rawfile
