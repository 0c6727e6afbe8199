// The small run the session's and the C++ API's tests open: MS1 (1), MS2 445.12 (2, 4), MS3
// 445.12/300.10 (3), a lone MS2 scan of 520.30 (5), profile MS1 (6).
#pragma once

#include <stdexcept>
#include <string>

#include "tests/fixtures/RunBuilder.h"

namespace msnavtest {

// Written once per test program, under the name given (the first call's name holds).
inline const std::string& SmallMsnRun(const std::string& name) {
    static const std::string path = [&name] {
        fixtures::RunSpec run;
        run.massResolution = 0.3;
        run.instrumentModel = "Test Trap";
        run.scans = {
            fixtures::Ms1Scan(0.10, {{350.0, 1000.0}, {445.125, 5000.0}}),
            fixtures::MsnScan(0.20, {445.12}, {{150.5, 100.0}, {445.125, 300.0}}),
            fixtures::MsnScan(0.30, {445.12, 300.10}, {{120.25, 50.0}, {300.125, 400.0}}),
            fixtures::MsnScan(0.40, {445.12}, {{150.5, 300.0}, {445.125, 500.0}}),
            fixtures::MsnScan(0.50, {520.30}, {{200.5, 40.0}, {520.25, 80.0}}),
            fixtures::Ms1Scan(0.60, {{350.0, 10.0}, {350.5, 20.0}, {351.0, 10.0}}),
        };
        run.scans.back().profile = true;
        std::string p = fixtures::TempPath(name);
        if (!fixtures::WriteRun(run, p))
            throw std::runtime_error("cannot write " + p);
        return p;
    }();
    return path;
}

} // namespace msnavtest
