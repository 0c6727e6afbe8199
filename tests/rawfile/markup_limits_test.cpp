// Markup of shapes no run has (a huge attribute, a tag with very many attributes, very deep nesting)
// is refused at once by the reference reader, which would otherwise take minutes over a small file (the
// fast reader reads such runs);
// markup just inside the limits, and what only looks like markup (comments, CDATA, the document type's
// internal subset, quotes in text), passes.
#include <gtest/gtest.h>

#include <string>

#include "fast_reader_fixtures.h"
#include "platform/rawfile/src/reference/markup_limits.h"
#include "reader_test_support.h"

using namespace fixtures;
using namespace fastreadtest;
using readertest::BackendScope;

namespace {

std::string Repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

std::string Attributes(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"1\"";
    return out;
}

} // namespace

TEST(MarkupLimits, HostileShapesAreRefusedQuicklyByTheReferenceReader) {
    RunSpec spec;
    spec.scans.push_back(Ms1Scan(1.0, readertest::Peaks(300, 4)));
    spec.scans.push_back(MsnScan(1.1, {445.12}, readertest::Peaks(100, 4)));
    const std::string doc = BuiltText(spec);
    const std::size_t tagEnd = doc.find('>', doc.find("<spectrum ", doc.find("scan=2\"") - 100));
    const std::size_t listEnd = doc.find('>', doc.find("<spectrumList")) + 1;
    auto inTag = [&](const std::string& extra) { return std::string(doc).insert(tagEnd, extra); };
    auto nested = [&](int depth) {
        return std::string(doc).insert(listEnd, Repeat("<x>", depth) + Repeat("</x>", depth));
    };
    struct Case {
        const char* name;
        std::string doc;
        std::string error; // the part of the open error after the position; empty: no limit is met
    };
    const Case cases[] = {
        {"attribute-too-long", inTag(" x=\"" + std::string((1u << 20) + 1, 'a') + "\""),
         "an attribute value longer than 1048576 bytes"},
        {"attribute-long", inTag(" x=\"" + std::string(1u << 19, 'a') + "\""), ""},
        {"attributes-too-many", inTag(Attributes(600)), "more than 512 attributes on one tag"},
        {"attributes-many", inTag(Attributes(400)), ""},
        {"nesting-too-deep", nested(200), "elements nested more than 128 deep"},
        {"nesting-deep", nested(100), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(std::string("limits-") + c.name + ".mzML");
        ASSERT_TRUE(file.Write(c.doc));
        {
            // The fast reader is linear in all three and reads past what it does not need.
            BackendScope fast(RawfileBackend::Fast);
            CRawfile raw(CString(file.path.c_str()), 0);
            EXPECT_EQ(raw.GetOpenError(), 0) << raw.GetOpenErrorText().ToUtf8();
        }
        BackendScope scope(RawfileBackend::Reference);
        CRawfile raw(CString(file.path.c_str()), 0);
        const std::string error = raw.GetOpenErrorText().ToUtf8();
        if (c.error.empty()) {
            EXPECT_EQ(error.find("beyond what a run holds"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error.rfind("the run's markup is beyond what a run holds (line ", 0), 0u) << error;
            EXPECT_NE(error.find(": " + c.error + ")"), std::string::npos) << error;
        }
    }
}

TEST(MarkupLimits, WhatOnlyLooksLikeMarkupIsNotCounted) {
    msnav::rawfile::MarkupLimits small;
    small.attributeLength = 8;
    small.attributesPerTag = 2;
    small.depth = 3;
    struct Case {
        const char* text;
        const char* problem; // "" when within the limits
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", ""},
        {"<a><!-- <b x=\"1\" y=\"2\" z=\"3\"><c><d> --><b/></a>", ""},
        {"<a><![CDATA[<b><c><d><e x=\"123456789\">]]></a>", ""},
        {"<!DOCTYPE a [<!ENTITY e \"<b><c><d>\"> <!ATTLIST a x CDATA '1'>]><a/>", ""},
        {"<a>\"text\" with > and ' in it</a>", ""},
        {"<a x=\">/>\"></a>", ""},
        {"<a x=\"12345678\"/>", ""},
        {"<a x=\"123456789\"/>", "line 1, byte 14: an attribute value longer than 8 bytes"},
        {"<a x='1' y='2'/>", ""},
        {"<a\nx='1'\ny='2'\nz='3'/>", "line 4, byte 17: more than 2 attributes on one tag"},
        {"<a><b><c><d/></c></b></a>", ""},
        {"<a><b></b><b><c></c></b></a>", ""},
        {"<a><b><c><d></d></c></b></a>", "line 1, byte 11: elements nested more than 3 deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempFile file("limits-unit.xml");
        ASSERT_TRUE(file.Write(c.text));
        std::string problem;
        EXPECT_EQ(msnav::rawfile::WithinMarkupLimits(file.path, problem, small), *c.problem == '\0');
        EXPECT_EQ(problem, c.problem);
    }
}
