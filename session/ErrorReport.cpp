/*
 * Turns a captured exception into an ErrorReport by rethrowing it, so that the first matching
 * catch clause picks the kind and message; Report then derives both statuses from the kind.
 */
#include "session/ErrorReport.h"

#include <new>

#include "afx/exception.h"
#include "afx/string.h"

namespace msnav::session {

namespace {

ErrorReport Report(ErrorKind kind, std::string message) {
    ErrorReport report;
    report.kind = kind;
    report.message = std::move(message);
    report.exitStatus = ExitStatusOf(kind);
    report.httpStatus = HttpStatusOf(kind);
    return report;
}

} // namespace

ErrorReport DescribeError(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const HostError& e) {
        ErrorReport report = Report(e.Kind(), e.what());
        // Replaces the status derived from the kind with the one the error itself carries.
        report.httpStatus = e.HttpStatus();
        report.position = e.Position();
        return report;
    } catch (CException* e) {
        wchar_t text[256] = L"";
        e->GetErrorMessage(text, 256);
        // Only after the text is copied out, since e must not be used once deleted.
        e->Delete();
        return Report(ErrorKind::Computation, "the computation failed: " + CString(text).ToUtf8());
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this clause must stay ahead of the general
        // one.
        return Report(ErrorKind::OutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        return Report(ErrorKind::Unexpected, std::string("unexpected failure: ") + e.what());
    } catch (...) {
        return Report(ErrorKind::Unexpected, "unexpected failure");
    }
}

} // namespace msnav::session
