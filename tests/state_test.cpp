// The chunked state blob, byte for byte.
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A blob built by hand, independent of the code under test.
struct BlobBuilder {
    Bytes bytes;
    // Appends the value low byte first whatever the host's byte order, so 0x516E646C becomes 6C 64
    // 6E 51. Returning the builder lets calls be chained in blob order.
    BlobBuilder& Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    BlobBuilder& Raw(std::initializer_list<unsigned char> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    // Writes the 12-byte header. The payload size is whatever the caller claims, never computed
    // from the chunks, so a test can declare a size that does not match what follows.
    BlobBuilder& Header(uint32_t payload, uint32_t magic = 0x516E646C, uint32_t version = 1)
    {
        return Word(magic).Word(version).Word(payload);
    }
    // The pointer goes stale once bytes grows, so take it only after the blob is complete.
    const char* Data() const { return reinterpret_cast<const char*>(bytes.data()); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
};

// The characters read from the highest byte down: 0x70 'p', 0x61 'a', 0x72 'r', 0x6D 'm'. Stored
// low byte first, the id appears in a blob as "mrap".
constexpr uint32_t kParm = 0x7061726D;
constexpr uint32_t kCalf = 0x63616C66;

// Turns the writer's result into a comparable vector; a refused blob comes back empty.
Bytes Finalised(const ChunkyChunkWriter& writer)
{
    uint32_t size = 0;
    // Finalise hands over an array the caller must free with delete[], hence the char[] form of
    // unique_ptr. The size comes back through the reference.
    std::unique_ptr<char[]> blob(writer.Finalise(size));
    if (!blob)
        return {};
    return Bytes(blob.get(), blob.get() + size);
}

TEST(ChunkIdTest, FirstCharacterInHighestByte)
{
    EXPECT_EQ(ChunkId("parm"), kParm);
    EXPECT_EQ(ChunkId("calf"), kCalf);
    EXPECT_EQ(ChunkId("Qndl"), 0x516E646Cu);
}

TEST(ChunkyChunkWriterTest, ThreeParametersMakeA44ByteBlob)
{
    ChunkyChunkWriter writer;
    const double values[3] = {0.0, 0.5, 1.0};
    writer.Append(ChunkId("parm"), values, 3);
    // The payload word 0x20 is 32: 8 bytes of id and length plus 3 * 8 bytes of doubles. With the
    // 12-byte header that makes 44.
    const Bytes expected = {
        0x6C, 0x64, 0x6E, 0x51, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, // header
        0x6D, 0x72, 0x61, 0x70, 0x18, 0x00, 0x00, 0x00,                         // 'parm', 24
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 0.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,                         // 0.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,                         // 1.0
    };
    EXPECT_EQ(Finalised(writer), expected);
}

TEST(ChunkyChunkWriterTest, ChunkDataIsPaddedToFourBytes)
{
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*append)(ChunkyChunkWriter&);
        Bytes chunk; // length word and data
    };
    // Strings gain a NUL before padding, so "abcd" is 5 bytes padded to 8, and the empty string
    // still takes 4. Raw bytes gain none: 5 become 8, and 0 stay 0. The length word counts the
    // padding. The cast on nullptr selects the char overload.
    const Case cases[] = {
        {"string abc", [](ChunkyChunkWriter& w) { w.Append(kCalf, std::string("abc")); },
         {4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"string abcd", [](ChunkyChunkWriter& w) { w.Append(kCalf, std::string("abcd")); },
         {8, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        {"empty string", [](ChunkyChunkWriter& w) { w.Append(kCalf, std::string()); },
         {4, 0, 0, 0, 0, 0, 0, 0}},
        {"5 bytes", [](ChunkyChunkWriter& w) { w.Append(kCalf, "\x01\x02\x03\x04\x05", 5); },
         {8, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}},
        {"no bytes", [](ChunkyChunkWriter& w) { w.Append(kCalf, static_cast<const char*>(nullptr), 0); }, {0, 0, 0, 0}},
        {"floats", [](ChunkyChunkWriter& w) {
             const float values[2] = {1.0f, -2.0f};
             w.Append(kCalf, values, 2);
         },
         {8, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChunkyChunkWriter writer;
        c.append(writer);
        BlobBuilder expected;
        // The 4 is the id word, which the case leaves out; its chunk already includes the length
        // word. For "abc" the payload is 4 + 8 = 12.
        expected.Header(static_cast<uint32_t>(4 + c.chunk.size())).Word(kCalf);
        expected.bytes.insert(expected.bytes.end(), c.chunk.begin(), c.chunk.end());
        EXPECT_EQ(Finalised(writer), expected.bytes);
    }
}

TEST(ChunkyChunkWriterTest, ChunksKeepTheirOrder)
{
    ChunkyChunkWriter writer;
    writer.Append(ChunkId("sclf"), std::string("a"));
    writer.Append(ChunkId("kbmf"), std::string("b"));
    BlobBuilder expected;
    // Two chunks of 12 bytes each: id, length, and one letter with its NUL padded to 4.
    expected.Header(24).Word(ChunkId("sclf")).Word(4).Raw({'a', 0, 0, 0});
    expected.Word(ChunkId("kbmf")).Word(4).Raw({'b', 0, 0, 0});
    EXPECT_EQ(Finalised(writer), expected.bytes);
}

TEST(ChunkyChunkWriterTest, ChunkTooLargeForA32BitBlobGivesNoBlob)
{
    // The data pointers are never read: the sizes are refused first.
    const double oneDouble = 0.0;
    const char oneByte = 0;
    struct Case {
        const char* label;
        void (*append)(ChunkyChunkWriter&, const double*, const char*);
    };
    // Both sizes wrap to 0 in 32-bit arithmetic: 0x20000000 * 8 is 2^32, and 0xFFFFFFFF rounded up
    // to a multiple of 4 is 2^32 too.
    const Case cases[] = {
        {"2^29 doubles", [](ChunkyChunkWriter& w, const double* d, const char*) { w.Append(kParm, d, 0x20000000u); }},
        {"2^32-1 bytes", [](ChunkyChunkWriter& w, const double*, const char* b) { w.Append(kCalf, b, 0xFFFFFFFFu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChunkyChunkWriter writer;
        // A valid chunk goes in first, to show that one refused append costs the whole blob rather
        // than leaving a shorter one.
        writer.Append(kCalf, std::string("kept"));
        c.append(writer, &oneDouble, &oneByte);
        // Starts nonzero so that the 0 checked below must have been written by Finalise.
        uint32_t size = 1234;
        char* blob = writer.Finalise(size);
        EXPECT_EQ(blob, nullptr);
        EXPECT_EQ(size, 0u);
        // Does nothing for the expected null, but frees the array if the expectation above fails,
        // since EXPECT_EQ lets the test run on.
        delete[] blob;
    }
}

TEST(ChunkyChunkReaderTest, ReadsWhatTheWriterWrote)
{
    ChunkyChunkWriter writer;
    // 1e300 is beyond the range of a float, so the exact comparison below would fail if values
    // passed through single precision.
    const double values[3] = {0.25, -1.5, 1e300};
    writer.Append(kParm, values, 3);
    writer.Append(kCalf, std::string("My calibration"));
    const Bytes blob = Finalised(writer);

    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(reinterpret_cast<const char*>(blob.data()), static_cast<uint32_t>(blob.size())));
    const ChunkyChunkReader::Entry* parm = reader.Find(kParm);
    ASSERT_NE(parm, nullptr);
    ASSERT_EQ(parm->DoubleCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(parm->DoubleAt(i), values[i]);
    // An index past the last double yields 0.0 instead of reading beyond the chunk.
    EXPECT_EQ(parm->DoubleAt(3), 0.0);
    const ChunkyChunkReader::Entry* calf = reader.Find(kCalf);
    ASSERT_NE(calf, nullptr);
    // The 14 characters and their NUL are stored as 16 bytes; the text comes back without NUL or
    // padding.
    EXPECT_EQ(calf->AsString(), "My calibration");
    EXPECT_EQ(reader.Find(ChunkId("mmap")), nullptr);
}

TEST(ChunkyChunkReaderTest, RefusedBlobsLeaveNoEntries)
{
    struct Case {
        const char* label;
        BlobBuilder blob;
    };
    // A well-formed 16-byte chunk, so that the wrong magic is the only fault in the case that uses
    // it.
    const BlobBuilder parmChunk = BlobBuilder().Word(kParm).Word(8).Word(0).Word(0);
    std::vector<Case> cases;
    cases.push_back({"11 bytes", BlobBuilder().Header(0)});
    cases.back().blob.bytes.pop_back();
    cases.push_back({"wrong magic", BlobBuilder().Header(16, 0x6C646E51)});
    cases.back().blob.bytes.insert(cases.back().blob.bytes.end(), parmChunk.bytes.begin(), parmChunk.bytes.end());
    // The chunk itself fits exactly, 12 + 8 + 40 = 60 bytes; only the declared payload, which
    // would need 112, is wrong.
    cases.push_back({"payload 100 in 60 bytes", BlobBuilder().Header(100).Word(kParm).Word(40)});
    cases.back().blob.bytes.resize(60, 0);
    // The payload ends at byte 28, yet the 4 bytes after it still count: the reader goes on to the
    // end of the blob, and a remainder shorter than the 8 bytes of id and length is refused.
    cases.push_back({"4-byte tail", BlobBuilder().Header(16).Word(kParm).Word(8).Word(0).Word(0).Word(kCalf)});
    cases.push_back({"7-byte tail", BlobBuilder().Header(16).Word(kParm).Word(8).Word(0).Word(0).Raw({1, 2, 3, 4, 5, 6, 7})});
    cases.push_back({"chunk longer than the rest", BlobBuilder().Header(16).Word(kParm).Word(12).Word(0).Word(0)});
    // 0xFFFFFFF8 + 12 wraps to 4 in 32 bits, which would pass for a 28-byte blob.
    cases.push_back({"payload size near 2^32", BlobBuilder().Header(0xFFFFFFF8u).Word(kParm).Word(8).Word(0).Word(0)});
    // The data starts at offset 20, and 20 + 0xFFFFFFFC wraps to 16, which would look like an end
    // inside the 28-byte blob.
    cases.push_back({"chunk length near 2^32", BlobBuilder().Header(16).Word(kParm).Word(0xFFFFFFFCu).Word(0).Word(0)});

    const BlobBuilder good = BlobBuilder().Header(20).Word(kCalf).Word(12).Raw({'o', 'l', 'd', 0}).Word(0).Word(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChunkyChunkReader reader;
        // Gives the reader a calf entry first. After the refusal neither that old entry nor a parm
        // chunk parsed before the fault may remain, as in the tail cases, where a complete parm
        // precedes the bad bytes.
        ASSERT_TRUE(reader.Read(good.Data(), good.Size()));
        EXPECT_FALSE(reader.Read(c.blob.Data(), c.blob.Size()));
        EXPECT_EQ(reader.Find(kParm), nullptr);
        EXPECT_EQ(reader.Find(kCalf), nullptr);
    }
}

TEST(ChunkyChunkReaderTest, AcceptedBlobs)
{
    struct Case {
        const char* label;
        BlobBuilder blob;
        uint32_t id;
        Bytes data; // expected data of chunk id
    };
    // The rules shown here: the version is not checked, chunks beyond the declared payload are
    // read, the last of two equal ids is found, and a chunk starts right after the previous data
    // with no padding skipped. In the odd-length case that gives 8 + 3 + 8 = 19.
    const Case cases[] = {
        {"any version", BlobBuilder().Header(12, 0x516E646C, 7).Word(kCalf).Word(4).Raw({'v', '7', 0, 0}), kCalf,
         {'v', '7', 0, 0}},
        {"trailing chunk after the declared payload",
         BlobBuilder().Header(12).Word(kParm).Word(4).Word(9).Word(kCalf).Word(4).Raw({'t', 0, 0, 0}), kCalf,
         {'t', 0, 0, 0}},
        {"second parm wins",
         BlobBuilder().Header(24).Word(kParm).Word(4).Word(1).Word(kParm).Word(4).Word(2), kParm, {2, 0, 0, 0}},
        {"length not a multiple of 4",
         BlobBuilder().Header(19).Word(kCalf).Word(3).Raw({'a', 'b', 0}).Word(kParm).Word(0), kCalf, {'a', 'b', 0}},
        {"empty chunk at the end", BlobBuilder().Header(8).Word(kParm).Word(0), kParm, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChunkyChunkReader reader;
        ASSERT_TRUE(reader.Read(c.blob.Data(), c.blob.Size()));
        const ChunkyChunkReader::Entry* entry = reader.Find(c.id);
        // An empty chunk still has an entry, of length 0, unlike an absent id, for which Find
        // returns null.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Bytes(entry->data, entry->data + entry->length), c.data);
    }
}

TEST(ChunkyChunkReaderTest, HeaderOnlyBlobHasNoChunks)
{
    const BlobBuilder blob = BlobBuilder().Header(0);
    ChunkyChunkReader reader;
    // Read reports whether the blob is well formed, not whether it holds anything.
    EXPECT_TRUE(reader.Read(blob.Data(), blob.Size()));
    EXPECT_EQ(reader.Find(kParm), nullptr);
}

TEST(ChunkyChunkReaderTest, ReadForgetsTheEarlierBlob)
{
    const BlobBuilder first = BlobBuilder().Header(12).Word(kCalf).Word(4).Raw({'a', 0, 0, 0});
    const BlobBuilder second = BlobBuilder().Header(12).Word(kParm).Word(4).Word(0);
    ChunkyChunkReader reader;
    ASSERT_TRUE(reader.Read(first.Data(), first.Size()));
    ASSERT_TRUE(reader.Read(second.Data(), second.Size()));
    // The second blob replaces the entries instead of adding to them.
    EXPECT_EQ(reader.Find(kCalf), nullptr);
    EXPECT_NE(reader.Find(kParm), nullptr);
}

TEST(ChunkyChunkReaderTest, EntryAsString)
{
    struct Case {
        const char* label;
        Bytes data;
        std::string text;
    };
    // The last byte is taken as the terminator whatever its value, so "xy" gives "x" and a lone
    // 'z' gives nothing. What remains is cut at its first NUL, hence "ab".
    const Case cases[] = {
        {"xy without NUL", {'x', 'y'}, "x"},
        {"empty chunk", {}, ""},
        {"abc and NUL", {'a', 'b', 'c', 0}, "abc"},
        {"NUL inside", {'a', 'b', 0, 'c', 'd', 0, 0, 0}, "ab"},
        {"one letter only", {'z'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BlobBuilder blob;
        // The length is written unpadded, 2 for "xy" with a payload of 10, so that the entry holds
        // exactly the bytes of the case.
        blob.Header(static_cast<uint32_t>(8 + c.data.size())).Word(kCalf).Word(static_cast<uint32_t>(c.data.size()));
        blob.bytes.insert(blob.bytes.end(), c.data.begin(), c.data.end());
        ChunkyChunkReader reader;
        ASSERT_TRUE(reader.Read(blob.Data(), blob.Size()));
        ASSERT_NE(reader.Find(kCalf), nullptr);
        EXPECT_EQ(reader.Find(kCalf)->AsString(), c.text);
    }
}

} // namespace
