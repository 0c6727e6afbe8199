/*
 * Reads the word "any", a plain number or a number ending in "ppm" into a tolerance, and refuses a
 * value outside its unit's range.
 */
#include "session/search/PrecursorToleranceArg.h"

#include <cmath>
#include <optional>

#include "search/RecordFields.h"
#include "session/HostError.h"

namespace msnav::session {

search::PrecursorTolerance ParsePrecursorTolerance(const std::string& text) {
    search::PrecursorTolerance tolerance;
    if (text == "any") {
        tolerance.any = true;
        return tolerance;
    }
    std::string number = text;
    if (number.size() > 3 && number.compare(number.size() - 3, 3, "ppm") == 0) {
        tolerance.ppm = true;
        number.erase(number.size() - 3);
    }
    const std::optional<double> value = search::fields::Number(number);
    // The upper limit follows the unit, so "20000" is refused and "20000ppm" passes; zero is
    // allowed. NaN would slip through both comparisons, hence the finite test.
    if (!value || !std::isfinite(*value) || *value < 0.0 || *value > (tolerance.ppm ? 1e6 : 1e4))
        throw UsageError("--precursor-tolerance " + Quoted(text) +
                         " is not a tolerance (m/z like 0.02, ppm like 10ppm, or any)");
    tolerance.value = *value;
    return tolerance;
}

} // namespace msnav::session
