// The engine object as the command line uses it: CMSnData plus access to the text summary and to the
// filter text of the last computed spectrum, which the class keeps for derived hosts.
#pragma once

#include "engine/MSnData.h"

namespace msnav::session {

class HostMSnData : public CMSnData {
public:
    // The tree's text summary: the date line, an empty line and the precursor and summary items.
    CString TreeSummary() {
        CString text;
        CreateTreeOutput(text);
        return text;
    }
    // The same summary in UTF-8 with line feeds alone, as standard output and files take it.
    std::string TreeSummaryText() {
        std::string text;
        CreateTreeOutputUtf8(text);
        return text;
    }
    const CString& SpectrumFilter() const { return m_strCompositeFilter; }
    // The run of the current analysis, null before one.
    CRawfile* Run() const { return m_pRawfile; }
    // The mass tolerance of the current analysis, in m/z.
    double MassTolerance() const { return m_fMassTolerance; }
    // Refills the tree in another arrangement from the experiments already found: the arrangement
    // only decides how the tree is filled, so switching it needs no new discovery.
    void RefillTree(bool byExperiment, bool includeScans) {
        m_nTreeMode = byExperiment ? 1 : 0;
        m_bIncludeSingleScan = includeScans;
        FillTree();
    }
    bool ShowsExperimentView() const { return m_nTreeMode == 1; }
    // Fills another tree control in an arrangement from the experiments already found, and leaves the
    // engine's own tree and arrangement as they were: a host can show one arrangement for browsing
    // while spectra are rebuilt against the tree by mass with scan items, without refilling either.
    void FillOtherTree(CTreeCtrl* tree, bool byExperiment, bool includeScans) {
        struct Restore {
            HostMSnData& engine;
            CTreeCtrl* tree;
            int mode;
            bool scans;
            bool expanded;
            ~Restore() {
                engine.m_pTree = tree;
                engine.m_nTreeMode = mode;
                engine.m_bIncludeSingleScan = scans;
                engine.m_bExpandState = expanded;
            }
        } restore{*this, m_pTree, m_nTreeMode, m_bIncludeSingleScan, m_bExpandState};
        m_pTree = tree;
        m_nTreeMode = byExperiment ? 1 : 0;
        m_bIncludeSingleScan = includeScans;
        FillTree();
    }
    // Forgets the labels of the last composite, so that a spectrum that places none reports none.
    void ForgetLabels() { m_nBioPeaks = 0; }
};

} // namespace msnav::session
