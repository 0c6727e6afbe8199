// The vocabulary tables come with the reference backend's library; the fast reader reaches them only
// through vocabulary/terms.h.
#include "vocabulary/terms.h"

#include "pwiz/data/common/cv.hpp"

namespace msnav::rawfile {
namespace {

// The term's identifier, or CVID_Unknown (the table throws on accessions it does not know).
pwiz::cv::CVID Term(std::string_view accession) {
    try {
        return pwiz::cv::cvTermInfo(std::string(accession)).cvid;
    } catch (...) {
        return pwiz::cv::CVID_Unknown;
    }
}

} // namespace

std::string CvTermName(std::string_view accession, const std::string& fileName) {
    pwiz::cv::CVID id = Term(accession);
    if (id == pwiz::cv::CVID_Unknown)
        return fileName;
    try {
        return pwiz::cv::cvTermInfo(id).name;
    } catch (...) {
        return fileName;
    }
}

ModelTerm InstrumentModelTerm(std::string_view accession) {
    pwiz::cv::CVID id = Term(accession);
    if (id == pwiz::cv::CVID_Unknown)
        return ModelTerm::None;
    if (id == pwiz::cv::MS_instrument_model)
        return ModelTerm::Parent;
    try {
        return pwiz::cv::cvIsA(id, pwiz::cv::MS_instrument_model) ? ModelTerm::Model : ModelTerm::None;
    } catch (...) {
        return ModelTerm::None;
    }
}

} // namespace msnav::rawfile
