// A device context that records every call, for tests of printing code.
//
// The recorder is shared between the test and the contexts it creates, so the record outlives them.
// It answers the device questions with its settings (page size and resolution) and gives text
// metrics from the selected font: a cell of the character height plus a fifth (or the configured
// line height). It can be told to refuse to start the document or a given page.
#pragma once

#include <memory>
#include <vector>

#include "afx/dc.h"

struct AFX_DC_CALL {
    enum Kind {
        StartDoc,
        StartPage,
        EndPage,
        EndDoc,
        AbortDoc,
        MoveTo,
        LineTo,
        SetTextAlign,
        SelectFont,
        TextOut
    };
    Kind kind = StartDoc;
    int x = 0; // MoveTo, LineTo (the end), TextOut
    int y = 0;
    int fromX = 0; // LineTo: the start of the line
    int fromY = 0;
    UINT align = 0;      // SetTextAlign, TextOut
    LONG fontHeight = 0; // SelectFont, TextOut
    LONG fontWidth = 0;
    CString text; // TextOut; the face name for SelectFont; the document name for StartDoc
};

class CDCRecorder {
public:
    // Page and resolution: US letter at 300 dots per inch unless a test says otherwise.
    int horzRes = 2550;
    int vertRes = 3300;
    int logPixelsX = 300;
    int logPixelsY = 300;
    // Text metrics; 0 derives them from the font (height: character height + a fifth, width: 3/5).
    LONG lineHeight = 0;
    LONG aveCharWidth = 0;
    // Failures on request: StartDoc, or the StartPage of the given page (counted from 0; -1 never).
    bool failStartDoc = false;
    int failStartPage = -1;

    std::vector<AFX_DC_CALL> calls;
    int contextsCreated = 0;
    int contextsDeleted = 0;

    // The calls of one kind, in order.
    std::vector<AFX_DC_CALL> Calls(AFX_DC_CALL::Kind kind) const;
};

// A new context whose calls go to the recorder.
HDC AfxCreateRecordingDC(const std::shared_ptr<CDCRecorder>& recorder);
