// Records that cross the exported interface with CMSnData: the kind of a spectrum, the extent of a
// computation, one peak label and one precursor of a total composite.
#pragma once

#include <cstdint>

enum MSnSpectrumType : std::int32_t {
    MSnSpectrumNone = 0,
    MSnSpectrumSingle = 1,
    MSnSpectrumAverage = 2,
    MSnSpectrumComposite = 3,
    MSnSpectrumTotalComposite = 4,
    MSnSpectrumScanList = 5,
};

// Input window and running extent of the spectrum computations.
struct MSnParameters {
    double dLowMass;
    double dHighMass;
    double dFirstTime;
    double dLastTime;
    double dWindowStart;
    double dWindowEnd;
    std::int32_t nFirstScan;
    std::int32_t nLastScan;
    std::int32_t nScans;
    bool bUseWindow;
};

// Flag bits of a peak label. The labelling code clears the first two and sets the third; their
// meaning belongs to the host, which draws labels: bit 2 asks for the label to be shown.
enum : std::uint16_t {
    kBioPeakSelected = 1u << 0,
    kBioPeakHighlighted = 1u << 1,
    kBioPeakShowLabel = 1u << 2,
};

// One peak label. The fields the library does not set are the host's: the host may keep where it
// drew the label (dLabelX, dLabelY), its own intensity figures and two values of its own.
struct stBioPeakInfo {
    double dLowMass;
    double dLabelX;
    double dLabelY;
    double dMass;
    double dIntensity;
    double dRelativeIntensity; // 0.0 whenever the library writes the record
    double dHighMass;
    double dHostValue1;
    double dHostValue2;
    std::int32_t nHostValue1; // 0 whenever the library writes the record
    std::int32_t nHostValue2; // 0 whenever the library writes the record
    wchar_t szLabel[16];
    std::uint16_t wFlags;
};

constexpr int kMaxBioPeaks = 350;

// One precursor of a total composite: the last precursor mass of a member and its MS level.
struct MSnPrecursor {
    double dPrecursorMass;
    std::int32_t nMSLevel;
};
