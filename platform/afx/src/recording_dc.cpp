/*
 * Provides a device context backend that draws nothing and appends document, page and drawing
 * calls to a shared CDCRecorder. The recorder also supplies the page size, the resolution,
 * overrides for text metrics and the failures to simulate, so its owner sets these beforehand and
 * reads the log afterwards. Failing calls are logged too, because recording comes before the state
 * checks. Capability and metric queries leave no entry.
 */
#include "afx/recording_dc.h"

#include <cstdlib>

namespace {

AFX_DC_CALL Call(AFX_DC_CALL::Kind kind, int x = 0, int y = 0) {
    AFX_DC_CALL call;
    call.kind = kind;
    call.x = x;
    call.y = y;
    return call;
}

class RecordingBackend : public CDCBackend {
public:
    // Shared ownership keeps the recorder alive for as long as the backend. The destructor adds to
    // contextsDeleted, so a gap between the two counters shows a context not yet released.
    explicit RecordingBackend(std::shared_ptr<CDCRecorder> recorder) : m_recorder(std::move(recorder)) {
        ++m_recorder->contextsCreated;
    }
    ~RecordingBackend() override { ++m_recorder->contextsDeleted; }

    int GetDeviceCaps(int nIndex) override {
        switch (nIndex) {
        case HORZRES:
            return m_recorder->horzRes;
        case VERTRES:
            return m_recorder->vertRes;
        case LOGPIXELSX:
            return m_recorder->logPixelsX;
        case LOGPIXELSY:
            return m_recorder->logPixelsY;
        case HORZSIZE:
            // Converts dots to millimetres at 25.4 per inch in integers: 2400 dots at 300 per inch
            // give 2400 * 254 / 3000 = 203, rounded down. The test avoids dividing by zero.
            return m_recorder->logPixelsX > 0 ? m_recorder->horzRes * 254 / (m_recorder->logPixelsX * 10) : 0;
        case VERTSIZE:
            return m_recorder->logPixelsY > 0 ? m_recorder->vertRes * 254 / (m_recorder->logPixelsY * 10) : 0;
        default:
            return 0;
        }
    }

    TEXTMETRIC GetTextMetrics(const LOGFONT& font) override {
        // A negative height asks for the character height, a positive one for the cell height, 0
        // for the default height of 12.
        LONG em = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight > 0 ? font.lfHeight * 5 / 6 : 12;
        TEXTMETRIC tm{};
        // A non-zero lineHeight or aveCharWidth in the recorder replaces the computed value.
        // Otherwise lfHeight -20 gives em 20, height 24, descent 4, ascent 20, internal leading 4
        // and average width 12.
        tm.tmHeight = m_recorder->lineHeight != 0 ? m_recorder->lineHeight : em + em / 5;
        tm.tmDescent = tm.tmHeight / 5;
        tm.tmAscent = tm.tmHeight - tm.tmDescent;
        tm.tmInternalLeading = tm.tmHeight - em > 0 ? tm.tmHeight - em : 0;
        tm.tmAveCharWidth = m_recorder->aveCharWidth != 0 ? m_recorder->aveCharWidth : em * 3 / 5;
        tm.tmMaxCharWidth = tm.tmAveCharWidth;
        tm.tmWeight = font.lfWeight;
        tm.tmPitchAndFamily = font.lfPitchAndFamily;
        tm.tmCharSet = font.lfCharSet;
        return tm;
    }

    int StartDoc(const DOCINFO& info) override {
        AFX_DC_CALL call = Call(AFX_DC_CALL::StartDoc);
        call.text = CString(info.lpszDocName);
        Record(call);
        if (m_recorder->failStartDoc)
            return SP_ERROR;
        m_inDoc = true;
        m_page = 0;
        return 1;
    }
    int StartPage() override {
        Record(Call(AFX_DC_CALL::StartPage));
        // m_page counts the pages started so far, so failStartPage is a zero-based index: 1 lets
        // the first page start and fails the second. A failure leaves m_page unchanged, so a retry
        // fails as well while that setting stays.
        if (!m_inDoc || m_page == m_recorder->failStartPage)
            return SP_ERROR;
        ++m_page;
        return 1;
    }
    int EndPage() override {
        Record(Call(AFX_DC_CALL::EndPage));
        return m_inDoc ? 1 : SP_ERROR;
    }
    int EndDoc() override {
        Record(Call(AFX_DC_CALL::EndDoc));
        // The earlier state decides the result, so a second EndDoc is logged but returns SP_ERROR.
        bool was = m_inDoc;
        m_inDoc = false;
        return was ? 1 : SP_ERROR;
    }
    int AbortDoc() override {
        Record(Call(AFX_DC_CALL::AbortDoc));
        m_inDoc = false;
        return 1;
    }
    void Line(const POINT& from, const POINT& to) override {
        // x and y hold the end point, fromX and fromY the start, so one record describes the whole
        // segment.
        AFX_DC_CALL call = Call(AFX_DC_CALL::LineTo, (int)to.x, (int)to.y);
        call.fromX = (int)from.x;
        call.fromY = (int)from.y;
        Record(call);
    }
    void Text(int x, int y, UINT align, const LOGFONT& font, const wchar_t* text, int count) override {
        AFX_DC_CALL call = Call(AFX_DC_CALL::TextOut, x, y);
        call.align = align;
        // Only the font's height and width are kept here; the face name is recorded by
        // OnSelectFont.
        call.fontHeight = font.lfHeight;
        call.fontWidth = font.lfWidth;
        call.text = CString(text, count);
        Record(call);
    }
    void OnMoveTo(int x, int y) override { Record(Call(AFX_DC_CALL::MoveTo, x, y)); }
    void OnSetTextAlign(UINT align) override {
        AFX_DC_CALL call = Call(AFX_DC_CALL::SetTextAlign);
        call.align = align;
        Record(call);
    }
    void OnSelectFont(const LOGFONT& font) override {
        AFX_DC_CALL call = Call(AFX_DC_CALL::SelectFont);
        call.fontHeight = font.lfHeight;
        call.fontWidth = font.lfWidth;
        call.text = CString(font.lfFaceName);
        Record(call);
    }

private:
    void Record(AFX_DC_CALL call) { m_recorder->calls.push_back(std::move(call)); }

    std::shared_ptr<CDCRecorder> m_recorder;
    bool m_inDoc = false;
    int m_page = 0;
};

} // namespace

// Returns copies in call order, so later recording does not change a result already taken.
std::vector<AFX_DC_CALL> CDCRecorder::Calls(AFX_DC_CALL::Kind kind) const {
    std::vector<AFX_DC_CALL> found;
    for (const AFX_DC_CALL& call : calls)
        if (call.kind == kind)
            found.push_back(call);
    return found;
}

HDC AfxCreateRecordingDC(const std::shared_ptr<CDCRecorder>& recorder) {
    // Checked here because the backend's constructor dereferences the recorder.
    if (recorder == nullptr)
        return nullptr;
    return AfxCreateDC(std::make_unique<RecordingBackend>(recorder));
}
