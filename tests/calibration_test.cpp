/*
 * Checks the calibration table of 129 entries, the compact set of value and note pairs, their byte
 * chunks and the property calls that expose them. Chunks are built by hand with small
 * little-endian helpers, so the decoders also meet lengths, versions and counts that the encoders
 * are not seen to write. Targets usually start with recognisable contents, so that a refused chunk
 * or property can be shown to have left them alone.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/dsp/CalibrationChunkFormat.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/CalibrationSet.h"
#include "plugins/dsp/CalibrationTable.h"

using namespace QndlTidelockGlobals;

namespace {

// Value difference between neighbouring notes. Halvard counts its steps from note 48, so note 60
// is 12 steps or 48/255; Dunnet counts from note 60, so lower notes are negative.
constexpr double kHalvardStep = 4.0 / 255.0;
constexpr double kDunnetStep = 64.0 / 4095.0;
constexpr double kStepTolerance = 1e-6;  // the steps are single-precision constants

// Stores the low byte first whatever the machine's own byte order. There is no bounds check:
// offset + 4 must not exceed the size of the vector.
void PutU32(std::vector<char>& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutFloat(std::vector<char>& bytes, size_t offset, float v)
{
    uint32_t bits;
    // Copies the bit pattern, so NaN and infinity can be planted in a chunk as they are.
    std::memcpy(&bits, &v, 4);
    PutU32(bytes, offset, bits);
}

uint32_t GetU32(const char* p)
{
    // Reading through unsigned char keeps bytes from 0x80 up from being sign-extended into the
    // higher bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// A 'calt' chunk of `length` bytes claiming `count` entries: value j = 1 + j, every flag set.
std::vector<char> MakeCalt(uint32_t count, uint32_t length, uint32_t version = 1)
{
    std::vector<char> bytes(length, 0);
    // A chunk shorter than its header stays all zero, as writing the header would run past the
    // end.
    if (length >= 8) {
        PutU32(bytes, 0, version);
        PutU32(bytes, 4, count);
    }
    // Stops at the last value that fits whole, so a count larger than the chunk can hold is still
    // written to the header without overrunning the buffer.
    for (uint32_t j = 0; 8 + 4 * (j + 1) <= length && j < count; ++j) PutFloat(bytes, 8 + 4 * j, 1.0f + j);
    // Flags follow all the claimed values. The 64-bit sum matters for a count near 2^32, where a
    // 32-bit product would wrap to a small offset and pass the length test.
    for (uint64_t j = 0; j < count && 8 + 4ull * count + j < length; ++j) bytes[8 + 4 * count + j] = 1;
    return bytes;
}

// MakeCalt writes values from 1 upward, so any entry still at -7 was not touched by the decoder.
CalibrationTable MarkedTable()
{
    CalibrationTable table;
    for (int i = 0; i < kCalibrationEntryCount; ++i) table.SetValue(i, -7.0f);
    return table;
}

} // namespace

TEST(CalibrationTable, FreshTableMapsEveryNoteToZeroWithNoFlags)
{
    CalibrationTable table;
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        EXPECT_EQ(table.Lookup(static_cast<float>(i)), 0.0f);
        EXPECT_FALSE(table.Calibrated(i));
        // Index 128 lies past the last MIDI note, so its note reads as 0.
        EXPECT_EQ(table.Note(i), i <= 127 ? static_cast<float>(i) : 0.0f);
    }
    EXPECT_TRUE(table.Name().empty());
}

TEST(CalibrationTable, BuiltInCalibrations)
{
    struct Case {
        const char* name;
        bool dunnet;
        int note;
        double expected;
        bool flagged;
    };
    // Outside the calibrated range the codes wrap instead of clamping. Halvard has 64 codes: note
    // 47 is code -1 and becomes 63, note 128 is code 80 and becomes 16. Dunnet runs from -64 to
    // 63, so note 124, code 64, becomes -64.
    const Case cases[] = {
        {"Halvard 48", false, 48, 0.0, true},
        {"Halvard 60", false, 60, 48.0 / 255.0, true},  // code 12
        {"Halvard 111", false, 111, 252.0 / 255.0, true},
        {"Halvard 112 wraps", false, 112, 0.0, false},
        {"Halvard 47", false, 47, 63 * kHalvardStep, false},
        {"Halvard 128", false, 128, 16 * kHalvardStep, false},
        {"Dunnet 0", true, 0, -60 * kDunnetStep, true},
        {"Dunnet 60", true, 60, 0.0, true},
        {"Dunnet 123", true, 123, 63 * kDunnetStep, true},
        {"Dunnet 124 wraps", true, 124, -64 * kDunnetStep, false},
        {"Dunnet 128", true, 128, -60 * kDunnetStep, false},
    };
    for (const Case& c : cases) {
        CalibrationTable table;
        if (c.dunnet) table.LoadDunnet();
        else table.LoadHalvard();
        EXPECT_NEAR(table.Value(c.note), c.expected, kStepTolerance) << c.name;
        EXPECT_EQ(table.Calibrated(c.note), c.flagged) << c.name;
    }
}

TEST(CalibrationTable, BuiltInFlagsMarkExactlyTheCalibratedRange)
{
    CalibrationTable halvard;
    halvard.LoadHalvard();
    CalibrationTable dunnet;
    dunnet.LoadDunnet();
    // Every entry gets a value, but only those whose code did not wrap are flagged, so the extra
    // entry 128 is unflagged in both.
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        EXPECT_EQ(halvard.Calibrated(i), i >= 48 && i <= 111) << i;
        EXPECT_EQ(dunnet.Calibrated(i), i <= 123) << i;
    }
}

TEST(CalibrationTable, LookupInterpolatesAndClamps)
{
    CalibrationTable table;
    table.SetValue(0, -0.9f);
    table.SetValue(60, 0.5f);
    table.SetValue(61, 0.6f);
    table.SetValue(127, 0.8f);
    // At note 127 the weight of this entry is zero, and zero times infinity is NaN, so a plain
    // interpolation would spoil the result.
    table.SetValue(128, std::numeric_limits<float>::infinity());  // must not leak into note 127
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float note;
        float expected;
    };
    // Note 60.25 gives 0.5 + 0.25 x (0.6 - 0.5) = 0.525. Finite notes clamp to 0..127, while NaN
    // and both infinities take entry 0, so positive infinity does not end up at the top.
    const Case cases[] = {
        {60.0f, 0.5f}, {60.25f, 0.525f}, {60.5f, 0.55f}, {-3.0f, -0.9f}, {200.0f, 0.8f},
        {127.0f, 0.8f}, {nan, -0.9f},    {inf, -0.9f},   {-inf, -0.9f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(table.Lookup(c.note), c.expected) << c.note;
}

TEST(CalibrationTable, OctaveFillRepeatsTheCalibratedOctaveAndKeepsFlags)
{
    CalibrationTable table;
    for (int i = 60; i <= 71; ++i) {
        table.SetValue(i, 0.01f * static_cast<float>(i));
        table.SetCalibrated(i, true);
    }
    table.OctaveFill();
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        // Works without an offset because 60 is a multiple of 12: entry 0 copies 60, and entry
        // 128, with 128 % 12 = 8, copies 68. Filled entries stay unflagged, as they were not
        // calibrated themselves.
        const int source = 60 + i % 12;
        EXPECT_EQ(table.Value(i), 0.01f * static_cast<float>(source)) << i;
        EXPECT_EQ(table.Calibrated(i), i >= 60 && i <= 71) << i;
    }
}

TEST(CalibrationChunk, TableChunkRoundTripsValuesAndFlags)
{
    CalibrationTable table;
    table.LoadHalvard();
    std::vector<char> bytes(kCalibrationTableChunkSize);
    EncodeCalibrationTableChunk(table, bytes.data());
    EXPECT_EQ(GetU32(bytes.data()), 1u);
    EXPECT_EQ(GetU32(bytes.data() + 4), 129u);
    // Flags start after the 8-byte header and 129 values, at 8 + 4 x 129 = 524. Notes 47 and 48
    // sit on either side of the first calibrated one.
    EXPECT_EQ(bytes[524 + 48], 1);
    EXPECT_EQ(bytes[524 + 47], 0);

    CalibrationTable restored;
    ASSERT_TRUE(DecodeCalibrationTableChunk(bytes.data(), kCalibrationTableChunkSize, restored));
    for (int i = 0; i < kCalibrationEntryCount; ++i) {
        EXPECT_EQ(restored.Value(i), table.Value(i));
        EXPECT_EQ(restored.Calibrated(i), table.Calibrated(i));
    }
}

TEST(CalibrationChunk, TableChunkLengthsVersionAndCount)
{
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t length;
        uint32_t version;
        bool accepted;
        int entriesSet;
    };
    // A chunk needs 8 + 5 x count bytes: 58 for 10 entries, 1008 for 200. Entries past the 129th
    // must be present but are dropped. For the count near 2^32 the same sum in 32 bits would wrap
    // to 3 and seem to fit.
    const Case cases[] = {
        {"count 10, length 58", 10, 58, 1, true, 10},
        {"count 10, length 57", 10, 57, 1, false, 0},
        {"count 200, length 1008", 200, 1008, 1, true, 129},
        {"count 200, length 1007", 200, 1007, 1, false, 0},
        {"version 2", 10, 58, 2, false, 0},
        {"count 0", 0, 58, 1, false, 0},
        {"header only", 1, 7, 1, false, 0},
        {"count near 2^32 does not wrap", 0xFFFFFFFFu, 58, 1, false, 0},
    };
    for (const Case& c : cases) {
        CalibrationTable table = MarkedTable();
        const std::vector<char> bytes = MakeCalt(c.count, c.length, c.version);
        EXPECT_EQ(DecodeCalibrationTableChunk(bytes.data(), c.length, table), c.accepted) << c.name;
        // Entries beyond the saved count keep their old value and flag, and a refused chunk
        // changes none at all.
        for (int i = 0; i < kCalibrationEntryCount; ++i) {
            const bool set = i < c.entriesSet;
            EXPECT_EQ(table.Value(i), set ? 1.0f + i : -7.0f) << c.name << " entry " << i;
            EXPECT_EQ(table.Calibrated(i), set) << c.name << " flag " << i;
        }
    }
}

TEST(CalibrationChunk, TableChunkFlagsFollowTheSavedCount)
{
    // Flags start right after count values: at offset 808 for a count of 200.
    std::vector<char> bytes = MakeCalt(200, 1008);
    std::fill(bytes.begin() + 808, bytes.end(), 0);
    bytes[808 + 5] = 3;  // any non-zero byte marks the entry
    CalibrationTable table;
    // All flags start set, so an entry can only read as clear if the decoder wrote it.
    for (int i = 0; i < kCalibrationEntryCount; ++i) table.SetCalibrated(i, true);
    // With 200 saved values, offset 524 is still inside them, at value 129, so a decoder with a
    // fixed flag offset would fail here.
    ASSERT_TRUE(DecodeCalibrationTableChunk(bytes.data(), 1008, table));
    for (int i = 0; i < kCalibrationEntryCount; ++i) EXPECT_EQ(table.Calibrated(i), i == 5) << i;
}

TEST(CalibrationChunk, NonFiniteSavedValuesRestoreAsZero)
{
    // Three entries take 8 + 3 x 4 + 3 = 23 bytes. The chunk is still accepted with bad values in
    // it; only those values are replaced.
    std::vector<char> bytes = MakeCalt(3, 23);
    PutFloat(bytes, 8 + 4, std::numeric_limits<float>::quiet_NaN());
    PutFloat(bytes, 8 + 8, -std::numeric_limits<float>::infinity());
    CalibrationTable table;
    ASSERT_TRUE(DecodeCalibrationTableChunk(bytes.data(), 23, table));
    EXPECT_EQ(table.Value(0), 1.0f);
    EXPECT_EQ(table.Value(1), 0.0f);
    EXPECT_EQ(table.Value(2), 0.0f);
}

TEST(CalibrationChunk, SetChunkLayoutAndLengths)
{
    CalibrationSet set;
    MakeHalvardCalibrationSet(set);
    // The non-zero fill shows whether the encoder clears the unused tail itself.
    std::vector<char> bytes(kCalibrationSetChunkSize, 0x55);
    EncodeCalibrationSetChunk(set, bytes.data());
    EXPECT_EQ(GetU32(bytes.data()), 1u);
    EXPECT_EQ(GetU32(bytes.data() + 4), 64u);
    // Notes start right after the 64 values in use, not after room for 129. Entry 10 holds note 48
    // + 10 = 58.
    EXPECT_EQ(GetU32(bytes.data() + 8 + 4 * 64 + 4 * 10), 58u);  // note of entry 10
    for (size_t i = 8 + 8 * 64; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

    struct Case {
        const char* name;
        uint32_t count;
        uint32_t length;
        uint32_t version;
        bool accepted;
    };
    // Values and notes need 8 + 8 x count bytes, so 3 entries take 32. An empty set passes with 12
    // bytes but not with 8: the header alone is not enough.
    const Case cases[] = {
        {"count 3, length 20", 3, 20, 1, false},
        {"count 3, length 32", 3, 32, 1, true},
        {"count 0, length 12", 0, 12, 1, true},
        {"length 8", 0, 8, 1, false},
        {"version 0", 3, 32, 0, false},
        {"count 200, length 1608", 200, 1608, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<char> chunk(c.length, 0);
        PutU32(chunk, 0, c.version);
        PutU32(chunk, 4, c.count);
        // Writes an entry only if its note fits too, so the short chunk of 20 bytes gets none: the
        // first note would end at 8 + 12 + 4 = 24.
        for (uint32_t k = 0; k < c.count && 8 + 4 * c.count + 4 * (k + 1) <= c.length; ++k) {
            PutFloat(chunk, 8 + 4 * k, 0.5f * k);
            PutU32(chunk, 8 + 4 * c.count + 4 * k, 100 + k);
        }
        CalibrationSet target;
        // Starts with 128 entries, a count that no row uses, so a refused chunk is told apart from
        // a decoded one.
        MakeDunnetCalibrationSet(target);
        EXPECT_EQ(DecodeCalibrationSetChunk(chunk.data(), c.length, target), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(target.count, 128) << c.name;
            continue;
        }
        // The set has room for 129 entries, so a count of 200 is cut to that.
        const int n = c.count < 129 ? static_cast<int>(c.count) : 129;
        EXPECT_EQ(target.count, n) << c.name;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(target.value[k], 0.5f * k) << c.name;
            EXPECT_EQ(target.note[k], 100 + k) << c.name;
        }
    }
}

TEST(CalibrationSet, BuiltInCompactSets)
{
    CalibrationSet halvard;
    MakeHalvardCalibrationSet(halvard);
    ASSERT_EQ(halvard.count, 64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(halvard.value[k], k * kHalvardStep, kStepTolerance);
        EXPECT_EQ(halvard.note[k], k + 48);
    }
    CalibrationSet dunnet;
    MakeDunnetCalibrationSet(dunnet);
    ASSERT_EQ(dunnet.count, 128);
    for (int k = 0; k < 128; ++k) {
        // The compact set does not wrap as the table does: entry 124 is 64 steps up here, while
        // the table holds -64 steps for that note.
        EXPECT_NEAR(dunnet.value[k], (k - 60) * kDunnetStep, kStepTolerance);
        EXPECT_EQ(dunnet.note[k], k);
    }
}

TEST(CalibrationProperties, TablePropertiesInfoAndValues)
{
    CalibrationTable table;
    table.SetName("cal.txt");
    struct Case {
        uint32_t id;
        int32_t status;
        uint32_t size;
        uint8_t writable;
    };
    // The table and flags properties are pointers, 8 bytes on a 64-bit build. The name takes its 7
    // characters plus the closing zero, also 8. The set property is refused here like an unknown
    // id, with -10879.
    const Case cases[] = {
        {kCalibrationTableProperty, 0, 8, 0},  {kCalibratedFlagsProperty, 0, 8, 0},
        {kCalibrationSizeProperty, 0, 4, 0},   {kCalibrationNameProperty, 0, 8, 1},
        {kCalibrationSetProperty, -10879, 0, 0}, {64012, -10879, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        uint8_t writable = 0;
        EXPECT_EQ(GetCalibrationTablePropertyInfo(c.id, table, size, writable), c.status) << c.id;
        if (c.status != 0) continue;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(writable, c.writable) << c.id;
    }

    // The table and flags calls hand out addresses inside the table, not copies, so they are only
    // good while the table lives.
    void* pointer = nullptr;
    ASSERT_EQ(GetCalibrationTableProperty(kCalibrationTableProperty, table, &pointer), 0);
    EXPECT_EQ(pointer, table.Entries());
    ASSERT_EQ(GetCalibrationTableProperty(kCalibratedFlagsProperty, table, &pointer), 0);
    EXPECT_EQ(pointer, table.Flags());
    int32_t count = 0;
    ASSERT_EQ(GetCalibrationTableProperty(kCalibrationSizeProperty, table, &count), 0);
    EXPECT_EQ(count, 129);
    // Exactly the size reported for this name, closing zero included.
    char name[8];
    ASSERT_EQ(GetCalibrationTableProperty(kCalibrationNameProperty, table, name), 0);
    EXPECT_STREQ(name, "cal.txt");
    EXPECT_EQ(GetCalibrationTableProperty(kCalibrationNameProperty, table, nullptr), -10878);
    EXPECT_EQ(GetCalibrationTableProperty(64019, table, &count), -10879);
}

TEST(CalibrationProperties, NameWritesStopAtTheZeroOrTheGivenSize)
{
    struct Case {
        const char* name;
        const char* bytes;
        uint32_t size;
        const char* expected;
    };
    // Has no closing zero, so the given size is the only thing that ends the read; 3 must leave
    // out the d.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    const Case cases[] = {
        {"terminated", "<Halvard Calibration>", 22, "<Halvard Calibration>"},
        {"zero inside", "ab\0cd", 6, "ab"},
        {"no zero within size", unterminated, 3, "abc"},
        {"size 0", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        // A non-empty start shows that a size of 0 clears the name, while the null pointer below
        // leaves it as it was.
        std::string name = "old";
        EXPECT_EQ(SetCalibrationNameProperty(name, c.bytes, c.size), 0) << c.name;
        EXPECT_EQ(name, c.expected) << c.name;
    }
    std::string name = "old";
    EXPECT_EQ(SetCalibrationNameProperty(name, nullptr, 4), -10878);
    EXPECT_EQ(name, "old");
    EXPECT_EQ(CalibrationNamePropertySize("abc"), 4u);
    EXPECT_STREQ(BuiltInCalibrationName(kHalvardCalibrationProperty), "<Halvard Calibration>");
    EXPECT_STREQ(BuiltInCalibrationName(kDunnetCalibrationProperty), "<Dunnet Calibration>");
    EXPECT_EQ(BuiltInCalibrationName(kCalibrationSetProperty), nullptr);
}

TEST(CalibrationProperties, SetPropertyChecksSizeAndCount)
{
    CalibrationSet incoming;
    MakeDunnetCalibrationSet(incoming);
    // A value that is not finite does not get the record refused; it is stored as 0.
    incoming.value[3] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t count;
        uint32_t size;
        int32_t status;
    };
    // The full record is 4 + 4 x 129 + 4 x 129 = 1036 bytes, and one byte less is refused. Counts
    // from 0 to 129 are valid, both ends included.
    const Case cases[] = {
        {"valid", 128, 1036, 0},    {"count 0", 0, 1036, 0},      {"count 129", 129, 1036, 0},
        {"count 130", 130, 1036, -10878}, {"count -1", -1, 1036, -10878}, {"short", 128, 1035, -10878},
    };
    for (const Case& c : cases) {
        incoming.count = c.count;
        CalibrationSet set;
        MakeHalvardCalibrationSet(set);
        EXPECT_EQ(SetCalibrationSetProperty(set, &incoming, c.size), c.status) << c.name;
        EXPECT_EQ(set.count, c.status == 0 ? c.count : 64) << c.name;
        if (c.status == 0) {
            // Also checked for a count of 0, so the values are taken over and cleaned for the
            // whole record, not just for the entries in use.
            EXPECT_EQ(set.value[3], 0.0f) << c.name;
            EXPECT_EQ(set.value[4], incoming.value[4]) << c.name;
        }
    }
    CalibrationSet set;
    EXPECT_EQ(SetCalibrationSetProperty(set, nullptr, 1036), -10878);
}
