/*
 * Checks how GetFileName and GetPathName split a path into file name and directory, over a table
 * that mixes both separators, doubled and trailing separators, bare roots and an empty path.
 */
#include <gtest/gtest.h>

#include "util/path.h"

namespace {

struct PathCase {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* directory;
};

TEST(PathSplit, FileNameAndDirectoryOfEveryShapeOfPath) {
    const PathCase cases[] = {
        {L"/data/runs/sample.mzML", L"sample.mzML", L"/data/runs"},
        {L"C:\\Xcalibur\\data\\run1.raw", L"run1.raw", L"C:\\Xcalibur\\data"},
        {L"/data\\mixed/run.raw", L"run.raw", L"/data\\mixed"},
        {L"sample.mzML", L"sample.mzML", L""},
        {L"", L"", L""},
        {L"/run.mzML", L"run.mzML", L"/"},
        {L"C:\\run.raw", L"run.raw", L"C:\\"},
        {L"/data/runs/", L"", L"/data/runs"},
        {L"/data/runs//", L"", L"/data/runs"},
        {L"/data//run.mzML", L"run.mzML", L"/data"},
        {L"/", L"", L"/"},
        {L"\\\\server\\share\\run.raw", L"run.raw", L"\\\\server\\share"},
    };
    for (const PathCase& c : cases) {
        // Both outputs start filled, so an empty expected part passes only if the function clears
        // it, as for the name in L"/data/runs/".
        CString name = L"stale", directory = L"stale";
        GetFileName(c.path, name);
        GetPathName(c.path, directory);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(directory, c.directory) << c.path;
    }
}

} // namespace
