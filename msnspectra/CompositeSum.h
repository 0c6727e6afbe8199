// The running sum of a composite or total composite: its members copied or added in turn, the
// normalisation run they share, and the data mode of what was added.
#pragma once

#include <memory>

class CRawScan;
class CVirtualMS;

namespace msnav::spectra {

class CompositeSum {
public:
    // The sum starts as the empty spectrum of the stream.
    explicit CompositeSum(const CVirtualMS* pStream);
    ~CompositeSum();
    CompositeSum(const CompositeSum&) = delete;
    CompositeSum& operator=(const CompositeSum&) = delete;

    // The normalisation run of the members: the reference intensity and first-component flag that
    // every normalisation and peak pick of this sum shares, and how many members were normalised.
    double dReference = 0.0;
    bool bFirstNormalized = true;
    int nNormalized = 0;

    // The first member is copied into the sum, the later ones added; a profile member added to
    // another clears the data-mode flag. bNormalized: the member was normalised, and counts so.
    void Add(const CRawScan& member, bool& bCentroid, bool bNormalized);
    // The same for a member the sum may keep: the first becomes the sum itself rather than a copy.
    void Add(std::unique_ptr<CRawScan> member, bool& bCentroid, bool bNormalized);
    // The sum becomes a copy of the member, whatever it held; the next Add adds to it. The members
    // it replaces are gone from the sum, so they no longer count for the division either.
    void Replace(const CRawScan& member, bool bNormalized);
    void Replace(std::unique_ptr<CRawScan> member, bool bNormalized);
    // Divides the sum by the number of normalised members when more than one was normalised.
    void DivideByNormalized();

    CRawScan& Result() { return *m_result; }
    // Hands the sum to the caller.
    CRawScan* Release() { return m_result.release(); }

private:
    std::unique_ptr<CRawScan> m_result;
    bool m_bFirstMember = true;
};

} // namespace msnav::spectra
