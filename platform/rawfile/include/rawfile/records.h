// Plain records of the raw-file library, with their fixed byte layouts.
#pragma once

#include <cstddef>
#include <cstdint>

// The run header of a mass-spectrometer stream.
struct runheader {
    std::int32_t nRevision;            // 0
    std::int32_t nDataSetId;           // 4
    std::int32_t nFirstScan;           // 8
    std::int32_t nLastScan;            // 12
    std::int32_t nInstrumentId;        // 16
    std::int16_t nInlet;               // 20
    std::int16_t nErrorFlag;           // 22
    std::int32_t nStatusLogCount;      // 24: number of status-log records
    std::int32_t nErrorLogCount;       // 28
    double dSampleVolume;              // 32
    double dSampleAmount;              // 40
    double dInjectionVolume;           // 48
    double dLowMass;                   // 56
    double dHighMass;                  // 64
    double dStartTime;                 // 72: minutes
    double dEndTime;                   // 80: minutes
    double dExpectedRunTime;           // 88
    std::int16_t nVialNumber;          // 96
    std::int16_t nReserved1;           // 98
    std::int32_t nToleranceUnit;       // 100
    std::int32_t nFilterMassPrecision; // 104
    std::int32_t nReserved2;           // 108
    // Texts, zero-terminated.
    wchar_t szInstrumentDescriptor[100];
    wchar_t szAcquisitionDate[100];
    wchar_t szOperator[100];
    wchar_t szComment1[100];
    wchar_t szComment2[100];
    wchar_t szSampleVolumeUnits[100];
    wchar_t szSampleAmountUnits[100];
    wchar_t szInjectionAmountUnits[100];
    unsigned char reserved[400];
    double dMassResolution; // 3712
};
static_assert(offsetof(runheader, nFirstScan) == 8 && offsetof(runheader, nLastScan) == 12);
static_assert(offsetof(runheader, dLowMass) == 56 && offsetof(runheader, dHighMass) == 64);
static_assert(offsetof(runheader, dStartTime) == 72 && offsetof(runheader, dEndTime) == 80);
static_assert(offsetof(runheader, dMassResolution) == 3712);

// One scan's entry in the scan index (88 bytes).
struct ScanIndexEntry {
    std::int32_t nDataOffset;    // 0
    std::int32_t nTrailerOffset; // 4
    std::int32_t nSegment;       // 8: the export writes -1 here
    std::int32_t nScanNumber;    // 12
    std::int32_t nDataType;      // 16: data-type code; IsProfileScan() classifies it
    std::int32_t nNumPackets;    // 20: number of peaks
    double dStartTime;           // 24: minutes
    double dTIC;                 // 32: intensity figure (total ion current)
    double dBasePeakIntensity;   // 40
    double dBasePeakMass;        // 48
    double dLowMass;             // 56
    double dHighMass;            // 64
    std::int64_t nFileOffset;    // 72
    std::int32_t nCycle;         // 80
    std::int32_t nReserved;      // 84
};
static_assert(sizeof(ScanIndexEntry) == 88);
static_assert(offsetof(ScanIndexEntry, nScanNumber) == 12 && offsetof(ScanIndexEntry, nDataType) == 16);
static_assert(offsetof(ScanIndexEntry, dStartTime) == 24 && offsetof(ScanIndexEntry, dTIC) == 32);
static_assert(offsetof(ScanIndexEntry, dLowMass) == 56 && offsetof(ScanIndexEntry, dHighMass) == 64);

// Data-type codes of index entries.
enum : std::int32_t {
    kDataTypeCentroid = 0,
    kDataTypeProfile = 1,
    kDataTypeComposite = 2, // written by the export
};

// One peak (32 bytes): the library reads intensity and mass and copies the rest untouched.
struct DataPeak {
    double dIntensity;    // 0
    double dMass;         // 8
    float fResolution;    // 16
    float fBaseline;      // 20
    float fNoise;         // 24
    std::uint32_t nFlags; // 28
};
static_assert(sizeof(DataPeak) == 32 && offsetof(DataPeak, dMass) == 8);

// Non-zero for the data-type code of profile data.
int IsProfileScan(int dataType);

// Data types of status-log items; the byte size of a value in a record follows each.
enum eGenericDataTypes : std::int32_t {
    GDT_EMPTY = 0,        // 0 bytes
    GDT_CHAR = 1,         // 1
    GDT_TRUEFALSE = 2,    // 1
    GDT_YESNO = 3,        // 1
    GDT_ONOFF = 4,        // 1
    GDT_UCHAR = 5,        // 1
    GDT_SHORT = 6,        // 2
    GDT_USHORT = 7,       // 2
    GDT_LONG = 8,         // 4
    GDT_ULONG = 9,        // 4
    GDT_FLOAT = 10,       // 4
    GDT_DOUBLE = 11,      // 8
    GDT_CHAR_STRING = 12, // 1 per character of the item's length
    GDT_WCHAR_STRING = 13 // 2 per character (UTF-16 code units), zero-filled after the text
};
