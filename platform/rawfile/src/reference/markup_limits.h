// Limits on the shape of markup that no real run comes near, checked in one linear pass before the
// well-formedness check and the reference backend see a file. Both take time that grows with the
// square of an attribute's length, of the attributes on one tag and (the backend) of the nesting depth:
// a small hostile file would keep them busy for minutes. The backend also holds all of a spectrum's
// precursors and parameters at once: a spectrum of millions takes gigabytes.
#pragma once

#include <cstddef>
#include <string>

namespace msnav::rawfile {

struct MarkupLimits {
    std::size_t attributeLength = 1u << 20; // bytes of one attribute value
    std::size_t attributesPerTag = 512;
    std::size_t depth = 128; // elements open at once
    // The backend holds every precursor and parameter of a spectrum (or mzXML scan); the fast reader
    // reads the same runs with a warning, keeping as many precursors and parameters per element.
    std::size_t precursorsPerSpectrum = 256;
    std::size_t paramsPerSpectrum = 65536;
};

// True when the file keeps within the limits; otherwise false with where and which ("line 12, byte
// 4096: more than 512 attributes on one tag"). A file that cannot be read passes (the checks after this
// one say why it cannot be read).
bool WithinMarkupLimits(const std::string& path, std::string& problem, const MarkupLimits& limits = {});

} // namespace msnav::rawfile
