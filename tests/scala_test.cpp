/*
 * Checks the Scala parsers for scales and keyboard maps, and the calculation that turns a key into
 * a frequency from both. Input comes from fixture files or from strings opened as in-memory
 * streams, so the parsers always read a FILE. They fill plain records, which the frequency tests
 * then use or spoil on purpose. The functions under test report 0 for success and 1 for an error,
 * and a failed calculation or record copy must leave its output as it was.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "plugins/scala/Scala.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Binary mode keeps line ends as they are in the file. A missing fixture gives a null pointer,
// which Load checks.
File OpenFixture(const char* name)
{
    const std::string path = std::string(TL_TEST_DATA_DIR) + "/scala/" + name;
    return File(std::fopen(path.c_str(), "rb"));
}

// A stream over text held by the caller (the text must outlive the stream).
File OpenText(const std::string& text)
{
    // fmemopen may refuse a size of 0, so an empty text becomes an empty temporary file.
    if (text.empty()) return File(std::tmpfile());
    return File(fmemopen(const_cast<char*>(text.data()), text.size(), "rb"));
}

std::string WithLineEnds(std::string text, const char* end)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += end;
        else out += c;
    }
    return out;
}

// An independent reference for the results: key 60 against 440 Hz at 69 gives 440 * 2^(-9 / 12) =
// 261.6256. Dividing by 12.0 avoids integer division.
double EqualTempered(int key, double referenceHz, int referenceKey)
{
    return referenceHz * std::pow(2.0, (key - referenceKey) / 12.0);
}

int ParseScaleText(const std::string& text, ScalaScale& scale)
{
    File f = OpenText(text);
    return ScalaParseScale(f.get(), &scale);
}

int ParseMapText(const std::string& text, ScalaKeyboardMap& map)
{
    File f = OpenText(text);
    return ScalaParseKeyboardMapping(f.get(), &map);
}

class ScalaFiles : public ::testing::Test {
protected:
    // The ASSERT macros return from the function they stand in, so Load has to return void.
    void Load(const char* scl, const char* kbm)
    {
        File s = OpenFixture(scl);
        File k = OpenFixture(kbm);
        ASSERT_NE(s, nullptr) << scl;
        ASSERT_NE(k, nullptr) << kbm;
        ASSERT_EQ(ScalaParseScale(s.get(), &scale), 0) << scl;
        ASSERT_EQ(ScalaParseKeyboardMapping(k.get(), &map), 0) << kbm;
    }
    double Frequency(int key)
    {
        // A failed calculation leaves f alone, and -1 cannot be mistaken for the 0 Hz of an
        // unmapped key.
        double f = -1.0;
        EXPECT_EQ(ScalaCalculateFrequency(key, &f, &scale, &map), 0) << key;
        return f;
    }

    ScalaScale scale{};
    ScalaKeyboardMap map{};
};

// After the comment come the description, the count and the degrees. Degree 0, the ratio 1, is not
// listed, so the twelfth entry is the octave.
const char* const kTwelveTone =
    "! comment\n12 tone\n12\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n"
    "1100.0\n1200.0\n";
// The lines are map size, first and last key, middle note, reference note, reference frequency and
// octave degree, then one entry for each key of the pattern.
const char* const kTwelveMap = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

} // namespace

TEST_F(ScalaFiles, EqualTemperamentAtA440)
{
    Load("12tet.scl", "12tet.kbm");
    EXPECT_EQ(scale.count, 12);
    EXPECT_EQ(map.mapSize, 12);
    EXPECT_EQ(map.middleNote, 60);
    EXPECT_EQ(map.referenceNote, 69);
    EXPECT_EQ(map.referenceFrequency, 440.0);
    EXPECT_EQ(map.octaveDegree, 12);
    EXPECT_NEAR(Frequency(69), 440.0, 1e-9);
    EXPECT_NEAR(Frequency(60), 261.6256, 1e-4);
    EXPECT_NEAR(Frequency(81), 880.0, 1e-9);
    // Keys below the middle note need rounding down, not towards zero: key -20 lies 80 steps below
    // 60, and -80 = -7 * 12 + 4 means seven octaves down, entry 4.
    for (int key = -20; key <= 150; ++key) {
        EXPECT_NEAR(Frequency(key) / EqualTempered(key, 440.0, 69), 1.0, 1e-12) << key;
    }
}

TEST_F(ScalaFiles, ReferenceBelowTheMiddleNote)
{
    Load("12tet.scl", "ref57.kbm");
    EXPECT_NEAR(Frequency(57), 220.0, 1e-9);
    EXPECT_NEAR(Frequency(60), 261.6256, 1e-4);
    EXPECT_NEAR(Frequency(45), 110.0, 1e-9);
}

TEST_F(ScalaFiles, UnmappedKeysSoundAtZeroHertz)
{
    Load("12tet.scl", "unmapped.kbm");
    EXPECT_EQ(map.map[1], SCALA_UNMAPPED);
    // These keys all fall on entry 1 of the pattern: 73 = 60 + 12 + 1 and 49 = 60 - 12 + 1. An
    // unmapped key is a success with 0 Hz, not an error.
    for (int key : {61, 73, 49, 1}) EXPECT_EQ(Frequency(key), 0.0) << key;
    EXPECT_NEAR(Frequency(62), EqualTempered(62, 440.0, 69), 1e-9);
}

TEST_F(ScalaFiles, MixedDegreeFormsAndACommentBeforeTheCount)
{
    Load("just.scl", "12tet.kbm");
    ASSERT_EQ(scale.count, 7);  // the comment line before the count is skipped
    const double ratios[] = {1.0, 9.0 / 8, 5.0 / 4, 4.0 / 3, std::pow(2.0, 701.955 / 1200), 5.0 / 3, 15.0 / 8, 2.0};
    for (int k = 0; k <= 7; ++k) EXPECT_NEAR(ScalaDegreeRatio(&scale, k), ratios[k], 1e-12) << k;
    EXPECT_EQ(scale.degree[0].first, 9);
    // A ratio is stored with its denominator negated, so the sign of second tells the two forms
    // apart. degree[0] holds degree 1.
    EXPECT_EQ(scale.degree[0].second, -8);
    EXPECT_GE(scale.degree[3].second, 0);  // cents form
}

TEST_F(ScalaFiles, OctaveDegreeBeyondTheScaleIsAnError)
{
    Load("12tet.scl", "octave13.kbm");
    double f = 123.0;
    EXPECT_EQ(ScalaCalculateFrequency(69, &f, &scale, &map), 1);
    EXPECT_EQ(f, 123.0);
}

// A point makes a degree cents, and a number without one is a ratio over 1. A slash wins over a
// point: "3.5/2" counts as 3/2. Numbers too large for int32 are capped at 2147483647.
TEST(ScalaScale, DegreeForms)
{
    struct Case {
        const char* line;
        double ratio;
    };
    const Case cases[] = {
        {"3/2\n", 1.5},
        {"3\n", 3.0},
        {"150.\n", std::pow(2.0, 150.0 / 1200)},
        {".5\n", std::pow(2.0, 0.5 / 1200)},
        {"701.955 fifth\n", std::pow(2.0, 701.955 / 1200)},
        {"3/2 ! a fifth\n", 1.5},
        {"   5/4\n", 1.25},
        {"0.0\n", 1.0},
        {"3.5/2\n", 1.5},
        {"99999999999999999999/1\n", 2147483647.0},
        {"1/99999999999999999999\n", 1.0 / 2147483647.0},
    };
    for (const Case& c : cases) {
        ScalaScale scale{};
        ASSERT_EQ(ParseScaleText(std::string("desc\n1\n") + c.line, scale), 0) << c.line;
        ASSERT_EQ(scale.count, 1) << c.line;
        // Dividing by the expected ratio makes the tolerance relative, which suits both 2147483647
        // and its inverse.
        EXPECT_NEAR(ScalaDegreeRatio(&scale, 1) / c.ratio, 1.0, 1e-12) << c.line;
    }
}

// A number counts only once its line has ended, so a file that stops right after the last digit
// fails. Only spaces may come before a degree: a minus sign or a tab makes it read as 0, which is
// refused, although "0.0" is valid.
TEST(ScalaScale, ParseErrors)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"only comments", "! a\n! b\n"},
        {"description without line end", "desc"},
        {"no count", "desc\n"},
        {"count ends the file", "desc\n12"},
        {"count 1025", "desc\n1025\n"},
        {"count overflowing int32", "desc\n99999999999999999999\n"},
        {"denominator 0", "desc\n1\n3/0\n"},
        {"degree 0", "desc\n1\n0\n"},
        {"degree 0 as a ratio", "desc\n1\n0/5\n"},
        {"negative cents read as 0", "desc\n1\n-100.0\n"},
        {"tab before a degree reads as 0", "desc\n1\n\t3/2\n"},
        {"last number without line end", "desc\n2\n100.0\n1200.0"},
        {"ratio without line end", "desc\n1\n3/2"},
        {"slash at the end", "desc\n1\n3/"},
        {"point at the end", "desc\n1\n150."},
        {"fewer degrees than the count", "desc\n3\n100.0\n200.0\n"},
    };
    for (const Case& c : cases) {
        ScalaScale scale{};
        EXPECT_EQ(ParseScaleText(c.text, scale), 1) << c.name;
    }
    EXPECT_EQ(ScalaParseScale(nullptr, nullptr), 1);
}

TEST(ScalaScale, CountsAtTheLimits)
{
    ScalaScale scale{};
    EXPECT_EQ(ParseScaleText("desc\n0\n", scale), 0);
    EXPECT_EQ(scale.count, 0);
    EXPECT_EQ(ParseScaleText("desc\n\t12\n", scale), 0);  // a tab makes the count line read as 0
    EXPECT_EQ(scale.count, 0);

    std::string text = "desc\n1024\n";
    // The ".0" makes each degree k cents; without it, the line would mean the ratio k/1.
    for (int k = 1; k <= 1024; ++k) text += std::to_string(k) + ".0\n";
    ASSERT_EQ(ParseScaleText(text, scale), 0);
    EXPECT_EQ(scale.count, 1024);
    EXPECT_NEAR(ScalaDegreeRatio(&scale, 1024), std::pow(2.0, 1024.0 / 1200), 1e-12);
}

TEST(ScalaScale, LineEndsParseAlike)
{
    ScalaScale lf{};
    ScalaKeyboardMap lfMap{};
    ASSERT_EQ(ParseScaleText(kTwelveTone, lf), 0);
    ASSERT_EQ(ParseMapText(kTwelveMap, lfMap), 0);
    for (const char* end : {"\r", "\r\n"}) {
        ScalaScale scale{};
        ScalaKeyboardMap map{};
        ASSERT_EQ(ParseScaleText(WithLineEnds(kTwelveTone, end), scale), 0);
        ASSERT_EQ(ParseMapText(WithLineEnds(kTwelveMap, end), map), 0);
        // The whole records are compared, so the entries beyond the count have to match too.
        EXPECT_EQ(std::memcmp(&scale, &lf, sizeof scale), 0);
        EXPECT_EQ(std::memcmp(&map, &lfMap, sizeof map), 0);
        double f = 0.0;
        EXPECT_EQ(ScalaCalculateFrequency(81, &f, &scale, &map), 0);
        EXPECT_NEAR(f, 880.0, 1e-9);
    }
}

// The size may go up to 135, and the octave degree must have a finished line, but the entries
// after it may be missing. Size 0 parses, although ScalaCalculateFrequency refuses such a map.
TEST(ScalaKeyboardMap, ParseErrorsAndLimits)
{
    struct Case {
        const char* name;
        std::string text;
        int result;
    };
    const std::string tail = "0\n127\n60\n69\n440.0\n12\n";
    const Case cases[] = {
        {"empty file", "", 1},
        {"map size 136", "136\n" + tail, 1},
        {"map size 135", "135\n" + tail, 0},
        {"map size overflowing int32", "99999999999999999999\n" + tail, 1},
        {"reference frequency 0", "12\n0\n127\n60\n69\n0.0\n12\n", 1},
        {"reference frequency 0 without point", "12\n0\n127\n60\n69\n0\n12\n", 1},
        {"file ends before the octave degree", "12\n0\n127\n60\n69\n440.0\n", 1},
        {"file ends inside the octave degree", "12\n0\n127\n60\n69\n440.0\n12", 1},
        {"map size 0", "0\n" + tail, 0},
    };
    for (const Case& c : cases) {
        ScalaKeyboardMap map{};
        EXPECT_EQ(ParseMapText(c.text, map), c.result) << c.name;
    }
    EXPECT_EQ(ScalaParseKeyboardMapping(nullptr, nullptr), 1);
}

// Entries that are missing or cut off become 255 and the parse still succeeds, unlike a cut-off
// degree in a scale. An "x" also gives 255, while other text gives 0. Only the low byte is kept:
// 300 - 256 = 44.
TEST(ScalaKeyboardMap, EntriesCommentsAndTheLastLine)
{
    struct Case {
        const char* name;
        std::string entries;
        uint8_t expected[4];
    };
    const std::string head = "4\n0\n127\n60\n69\n440.0\n12\n";
    const Case cases[] = {
        {"plain", "3\n2\n1\n0\n", {3, 2, 1, 0}},
        {"comments between", "! c\n3\n! d\n2\nx\n1\n", {3, 2, 255, 1}},
        {"last number without line end is lost", "3\n2\n1", {3, 2, 255, 255}},
        {"file ends early", "3\n", {3, 255, 255, 255}},
        {"line without digits stores 0", "3\nabc\n5\n", {3, 0, 5, 255}},
        {"value stored as its low byte", "300\n1\n2\n3\n", {44, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        ScalaKeyboardMap map{};
        ASSERT_EQ(ParseMapText(head + c.entries, map), 0) << c.name;
        for (int j = 0; j < 4; ++j) EXPECT_EQ(map.map[j], c.expected[j]) << c.name << " entry " << j;
        EXPECT_EQ(map.map[4], 255) << c.name;
    }
}

TEST(ScalaDescription, ReadsTheFirstNonCommentLine)
{
    struct Case {
        const char* name;
        std::string text;
        size_t size;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {"trailing spaces cut, leading kept", "  word   \r\n12\n", 64, 0, "  word"},
        {"after comments", "! x\n!\nPythagorean\n", 64, 0, "Pythagorean"},
        {"lone CR", "abc\r", 64, 0, "abc"},
        {"truncated to the buffer", "abcdef\n", 4, 0, "abc"},
        {"file ends inside the line", "abc", 64, 1, ""},
        {"empty file", "", 64, 1, ""},
        {"empty description", "\n12\n", 64, 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // The filler makes a missing terminator visible. The size includes the terminator, so 4
        // leaves room for "abc".
        std::memset(buffer, 'Z', sizeof buffer);
        File f = OpenText(c.text);
        EXPECT_EQ(ScalaGetScaleDescription(f.get(), buffer, c.size), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_STREQ(buffer, c.expected) << c.name;
        }
    }
    char buffer[4];
    File f = OpenText("abc\n");
    EXPECT_EQ(ScalaGetScaleDescription(f.get(), buffer, 0), 1);
}

// Each case spoils a fresh copy of valid records in one place. Entry 9 belongs to the reference
// note, 69 - 60, and entry 2 to key 62, which uses degree[1]. Key 1 << 30 lies about 89 million
// octaves up, far beyond the range of a double.
TEST(ScalaFrequency, ErrorsLeaveTheFrequencyUnchanged)
{
    ScalaScale scale{};
    ScalaKeyboardMap map{};
    ASSERT_EQ(ParseScaleText(kTwelveTone, scale), 0);
    ASSERT_EQ(ParseMapText(kTwelveMap, map), 0);

    struct Case {
        const char* name;
        void (*spoil)(ScalaScale&, ScalaKeyboardMap&);
        int key;
    };
    const Case cases[] = {
        {"map size 0", [](ScalaScale&, ScalaKeyboardMap& m) { m.mapSize = 0; }, 60},
        {"map size above 135", [](ScalaScale&, ScalaKeyboardMap& m) { m.mapSize = 200; }, 60},
        {"count above 1024", [](ScalaScale& s, ScalaKeyboardMap&) { s.count = 5000; }, 60},
        {"negative count", [](ScalaScale& s, ScalaKeyboardMap&) { s.count = -1; }, 60},
        {"unmapped reference", [](ScalaScale&, ScalaKeyboardMap& m) { m.map[9] = 255; }, 60},
        {"octave degree 0", [](ScalaScale&, ScalaKeyboardMap& m) { m.octaveDegree = 0; }, 60},
        {"reference degree beyond the scale", [](ScalaScale&, ScalaKeyboardMap& m) { m.map[9] = 13; }, 60},
        {"key degree beyond the scale", [](ScalaScale&, ScalaKeyboardMap& m) { m.map[2] = 13; }, 62},
        {"zero ratio", [](ScalaScale& s, ScalaKeyboardMap&) { s.degree[1] = {0, -1}; }, 62},
        {"key far out of range", [](ScalaScale&, ScalaKeyboardMap&) {}, 1 << 30},
    };
    for (const Case& c : cases) {
        ScalaScale s = scale;
        ScalaKeyboardMap m = map;
        c.spoil(s, m);
        double f = 123.0;
        EXPECT_EQ(ScalaCalculateFrequency(c.key, &f, &s, &m), 1) << c.name;
        EXPECT_EQ(f, 123.0) << c.name;
    }
    double f = 0.0;
    EXPECT_EQ(ScalaCalculateFrequency(60, nullptr, &scale, &map), 1);
    EXPECT_EQ(ScalaCalculateFrequency(60, &f, nullptr, &map), 1);
    EXPECT_EQ(ScalaCalculateFrequency(60, &f, &scale, nullptr), 1);
}

// The sizes 8200 and 152 are the smallest accepted, since one byte less fails. No case uses a
// count of 7, so a target that still holds 7 was not written.
TEST(ScalaRecords, CopiesRefuseOutOfRangeCountsAndShortData)
{
    ScalaScale source{};
    ScalaScale target{};
    struct ScaleCase {
        int32_t count;
        size_t size;
        int result;
    };
    const ScaleCase scaleCases[] = {{1024, 8200, 0}, {0, 8200, 0}, {1025, 8200, 1}, {-1, 8200, 1}, {12, 8199, 1}};
    for (const ScaleCase& c : scaleCases) {
        source.count = c.count;
        target.count = 7;
        EXPECT_EQ(ScalaCopyScale(&source, c.size, &target), c.result) << c.count << " " << c.size;
        EXPECT_EQ(target.count, c.result == 0 ? c.count : 7);
    }
    ScalaKeyboardMap map{};
    ScalaKeyboardMap mapTarget{};
    struct MapCase {
        uint8_t size;
        size_t bytes;
        int result;
    };
    const MapCase mapCases[] = {{135, 152, 0}, {0, 152, 0}, {136, 152, 1}, {255, 152, 1}, {12, 151, 1}};
    for (const MapCase& c : mapCases) {
        map.mapSize = c.size;
        mapTarget.mapSize = 7;
        EXPECT_EQ(ScalaCopyKeyboardMap(&map, c.bytes, &mapTarget), c.result) << int(c.size);
        EXPECT_EQ(mapTarget.mapSize, c.result == 0 ? c.size : 7);
    }
    EXPECT_EQ(ScalaCopyScale(nullptr, 8200, &target), 1);
    EXPECT_EQ(ScalaCopyKeyboardMap(nullptr, 152, &mapTarget), 1);
}
