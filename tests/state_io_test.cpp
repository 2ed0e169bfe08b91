// The host state calls on the plug-in object: the blob getState writes, what setState restores,
// what it refuses, and host streams that refuse, write short, cannot seek or fail mid-read.
#include "plugins/DC/QndlTidelockDC.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"
#include "support/RecordingPlugin.h"

#include "host/HostContext.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

using Bytes = std::vector<uint8_t>;

// Independent little-endian encoding of the blob, byte by byte.
void Put32(Bytes& out, uint32_t v) {
    // Shifting out the low byte first gives the same bytes on a host of either byte order:
    // 0x516E646C goes out as 6C 64 6E 51.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Stores the bit pattern, not the value, so a NaN or infinity also reaches the blob unchanged.
// memcpy gets at the bits without breaking the aliasing rules.
void PutDouble(Bytes& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
// Inverse of Put32, without a bounds check: `at + 4` must not pass the end of `in`.
uint32_t Get32(const Bytes& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(in[at + i]) << (8 * i);
    return v;
}
// Inverse of PutDouble. The bits come back exactly, so tests can compare with == and need no
// tolerance.
double GetDouble(const Bytes& in, size_t at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(in[at + i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// One chunk for Blob to encode. `id` must point to at least four characters, as Id reads exactly
// four; `data` is written as it stands, so any padding must already be in it.
struct Chunk {
    const char* id;
    Bytes data;
};
// The first character lands in the top byte, so "parm" is 0x7061726D. Put32 then writes the low
// byte first and the id appears reversed in the blob: 6D 72 61 70.
uint32_t Id(const char* id) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}
Bytes Doubles(std::vector<double> values) {
    Bytes out;
    for (double v : values)
        PutDouble(out, v);
    return out;
}
// String chunk data: the characters, a NUL, then zeros up to a multiple of four. "new" takes 4
// bytes and "wxyz" takes 8; the chunk's length field counts the padding too.
Bytes Text(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4)
        out.push_back(0);
    return out;
}
// A blob whose header declares the first declared chunks as payload; the rest trail after it.
Bytes Blob(const std::vector<Chunk>& chunks, size_t declared = SIZE_MAX) {
    Bytes payload;
    // Size of the payload up to the last chunk with index below `declared`. For a 56-byte "parm"
    // and a 4-byte "test" with declared = 1, 76 bytes follow the header but it states 64. The
    // SIZE_MAX default counts every chunk.
    uint32_t declaredBytes = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        Put32(payload, Id(chunks[i].id));
        Put32(payload, static_cast<uint32_t>(chunks[i].data.size()));
        payload.insert(payload.end(), chunks[i].data.begin(), chunks[i].data.end());
        if (i < declared)
            declaredBytes = static_cast<uint32_t>(payload.size());
    }
    // The header is 12 bytes: magic, the number 1 and the payload size, which does not count the
    // header itself. Tests patch the size at byte 8 and the first chunk's length at byte 16.
    Bytes blob;
    Put32(blob, 0x516E646C);
    Put32(blob, 1);
    Put32(blob, declaredBytes);
    blob.insert(blob.end(), payload.begin(), payload.end());
    return blob;
}

// An IBStream on the test's stack: no reference counting.
class FakeStream : public IBStream {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // A constant count makes release() harmless: the object lives on the stack and must never
    // delete itself.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    // Success with 0 bytes is how a stream reports its end, so the base class acts as an empty
    // stream when read.
    tresult PLUGIN_API read(void*, int32, int32* got) override {
        if (got)
            *got = 0;
        return kResultOk;
    }
    tresult PLUGIN_API write(void*, int32, int32* written) override {
        if (written)
            *written = 0;
        return kResultFalse;
    }
    // With seek and tell both unimplemented, a reader cannot ask for the size first and has to
    // read until it gets 0 bytes.
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64*) override { return kNotImplemented; }
};

// Accepts at most `piece` bytes per write and `total` bytes in all; then writes 0 bytes.
class ShortWritingStream : public FakeStream {
public:
    ShortWritingStream(int32 piece, size_t total) : m_piece(piece), m_total(total) {}
    tresult PLUGIN_API write(void* data, int32 size, int32* written) override {
        // `bytes` never grows past m_total, so the subtraction cannot wrap. Once the total is
        // reached n is 0 while the result stays kResultOk, so a caller has to look at the count to
        // notice the stop and not retry for ever.
        const int32 n = static_cast<int32>(std::min<size_t>({static_cast<size_t>(size), size_t(m_piece),
                                                             m_total - bytes.size()}));
        bytes.insert(bytes.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
        *written = n;
        return kResultOk;
    }
    Bytes bytes;

private:
    int32 m_piece;
    size_t m_total;
};

// Delivers a blob in pieces of at most `piece` bytes, cannot seek or tell, and fails with
// kInternalError once `failAt` bytes have been delivered.
class PieceStream : public FakeStream {
public:
    PieceStream(Bytes data, int32 piece, size_t failAt = SIZE_MAX)
    : m_data(std::move(data)), m_piece(piece), m_failAt(failAt) {}
    tresult PLUGIN_API read(void* buffer, int32 size, int32* got) override {
        // Tested before the copy, so the bytes before `failAt` are delivered first. The default
        // SIZE_MAX is never reached.
        if (m_position >= m_failAt) {
            *got = 0;
            return kInternalError;
        }
        // The last two limits keep the copy inside the data and stop it exactly at `failAt`. With
        // pieces of 16 and failAt 40, large requests get 16, 16 and 8 bytes, then the error. At
        // the end of the data n is 0, the normal end of stream.
        const size_t n = std::min<size_t>({static_cast<size_t>(size), size_t(m_piece), m_data.size() - m_position,
                                           m_failAt - m_position});
        std::memcpy(buffer, m_data.data() + m_position, n);
        m_position += n;
        *got = static_cast<int32>(n);
        return kResultOk;
    }

private:
    Bytes m_data;
    int32 m_piece;
    size_t m_failAt;
    size_t m_position = 0;
};

// A stream without end: a valid header, then zeros for ever.
class EndlessStream : public FakeStream {
public:
    tresult PLUGIN_API read(void* buffer, int32 size, int32* got) override {
        // Every request is filled completely, so the end never comes. After the header the zeros
        // have the form of chunks with id 0 and length 0, which leaves the size limit as the
        // reason to stop.
        std::memset(buffer, 0, static_cast<size_t>(size));
        const Bytes header = Blob({});
        // m_position carries on between calls, so the header comes out whole even if the caller
        // reads it in small pieces.
        for (int32 i = 0; i < size && m_position < header.size(); ++i)
            static_cast<uint8_t*>(buffer)[i] = header[m_position++];
        *got = size;
        return kResultOk;
    }

private:
    size_t m_position = 0;
};

// The recording plug-in with a chunk of its own ('test', a string) and a record of restores.
class StatePlugin : public TLTest::RecordingPlugin {
public:
    void SaveState(ChunkyChunkWriter& writer) override { writer.Append(Id("test"), own); }
    void RestoreState(const ChunkyChunkReader& reader) override {
        ++restores;
        const ChunkyChunkReader::Entry* entry = reader.Find(Id("test"));
        restored = entry ? entry->AsString() : "<none>";
    }
    std::string own = "abc";
    // Counts calls, so a test can tell a blob refused before the plug-in saw it (0) from one that
    // was passed on (1).
    int restores = 0;
    std::string restored;
};

// Fixture for any plug-in class: owns one initialized instance and moves blobs and parameter
// values in and out of it. Parameter ids are taken to run from 0 to ParameterCount() - 1, so a
// value's index in a vector is its id.
template <class Plugin>
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new Plugin();
        ASSERT_EQ(plugin->initialize(&host), kResultOk);
    }
    void TearDown() override {
        // terminate() has to come before the release that gives up the test's reference. `host` is
        // a fixture member and is destroyed only after TearDown, so it outlives the plug-in.
        plugin->terminate();
        plugin->release();
    }
    std::vector<double> Values() {
        std::vector<double> values;
        for (uint32_t i = 0; i < plugin->ParameterCount(); ++i)
            values.push_back(plugin->getParamNormalized(i));
        return values;
    }
    void SetValues(const std::vector<double>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            plugin->setParamNormalized(static_cast<uint32_t>(i), values[i]);
    }
    tresult Load(const Bytes& blob) {
        // The stream works directly on the blob's memory without owning it, so `blob` must outlive
        // the call. The const_cast is there only because the constructor takes a non-const
        // pointer; loading just reads.
        MemoryStream stream(const_cast<uint8_t*>(blob.data()), static_cast<TSize>(blob.size()));
        return plugin->setState(&stream);
    }
    Bytes Save() {
        MemoryStream stream;
        EXPECT_EQ(plugin->getState(&stream), kResultOk);
        return Bytes(stream.getData(), stream.getData() + stream.getSize());
    }

    TLHost::HostContext host;
    Plugin* plugin = nullptr;
};

using DCState = PluginTest<QndlTidelockDC::QndlTidelock>;
using RecordedState = PluginTest<StatePlugin>;

// Exact binary fractions, each different from the defaults.
std::vector<double> Distinct(size_t count, double offset) {
    // Sixty-fourths are exact in a double, so values can be compared with ==. Offset and count
    // must keep the last value within 0 to 1: 13 values from 0.5 end at 0.5 + 12/64 = 0.6875.
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(offset + static_cast<double>(i) / 64.0);
    return values;
}

TEST_F(DCState, BlobIsHeaderAndParm) {
    const std::vector<double> values = Distinct(13, 0.125);
    SetValues(values);
    const Bytes blob = Save();
    // 12 bytes of header, 8 of chunk header and 13 doubles of 8 bytes: 12 + 8 + 104 = 124. The
    // payload size in the header is therefore 112.
    ASSERT_EQ(blob.size(), 124u);
    const Bytes head = {0x6C, 0x64, 0x6E, 0x51, 0x01, 0, 0, 0, 112, 0, 0, 0, 0x6D, 0x72, 0x61, 0x70, 104, 0, 0, 0};
    EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 20), head);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(GetDouble(blob, 20 + 8 * i), values[i]) << i;
}

TEST_F(DCState, SetStateOfGetStateRestoresEveryParameter) {
    const std::vector<double> saved = Distinct(13, 0.25);
    SetValues(saved);
    const Bytes blob = Save();
    // Moves every parameter away from its saved value, so the final comparison can hold only if
    // the load really set them all.
    SetValues(Distinct(13, 0.5));
    EXPECT_EQ(Load(blob), kResultOk);
    EXPECT_EQ(Values(), saved);
}

TEST_F(RecordedState, RoundTripCarriesThePluginsChunk) {
    plugin->own = "wxyz";
    const Bytes blob = Save();
    // 12 + (8 + 7 doubles) + (8 + "wxyz", NUL, padding to 8)
    ASSERT_EQ(blob.size(), 12u + 8 + 56 + 8 + 8);
    // Byte 76 is where "parm" ends, 12 + 8 + 56, so the plug-in's own chunk comes directly after
    // the parameters.
    EXPECT_EQ(Get32(blob, 76), Id("test"));
    EXPECT_EQ(Get32(blob, 80), 8u);
    EXPECT_EQ(Load(blob), kResultOk);
    EXPECT_EQ(plugin->restores, 1);
    EXPECT_EQ(plugin->restored, "wxyz");
}

TEST_F(RecordedState, RefusedBlobsChangeNothing) {
    const Bytes valid = Blob({{"parm", Doubles({1, 1, 1, 1, 1, 1, 1})}, {"test", Text("new")}});
    Bytes wrongMagic = valid;
    wrongMagic[0] ^= 0x01;
    Bytes claimsMore = Blob({{"test", Bytes(40, 0)}});  // 60 bytes
    ASSERT_EQ(claimsMore.size(), 60u);
    claimsMore[8] = 100;
    Bytes wrapsPayload = valid;  // 0xFFFFFFF4 + 12 wraps to 0 in 32 bits
    wrapsPayload[8] = 0xF4;
    wrapsPayload[9] = wrapsPayload[10] = wrapsPayload[11] = 0xFF;
    // The data of "parm" starts at byte 20, so a length of 64 ends at byte 84 of 88, past the
    // header of "test". The four bytes left are too few for another chunk header.
    Bytes chunkTooLong = valid;
    chunkTooLong[16] += 8;  // 'parm' length 64 of 56
    Bytes hugeChunk = valid;
    hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = hugeChunk[19] = 0xFF;
    // Bytes after the declared payload are read as chunks too, so they must form whole ones. Tails
    // of 4 and 7 bytes are both shorter than the 8-byte chunk header.
    Bytes fourByteTail = valid;
    fourByteTail.insert(fourByteTail.end(), {1, 2, 3, 4});
    Bytes sevenByteTail = valid;
    sevenByteTail.insert(sevenByteTail.end(), 7, 0);
    struct Case {
        const char* name;
        Bytes blob;
    };
    const Case cases[] = {
        {"empty", {}},
        {"eleven bytes", Bytes(valid.begin(), valid.begin() + 11)},
        {"wrong magic", wrongMagic},
        {"payload beyond the blob", claimsMore},
        {"payload size wrapping", wrapsPayload},
        {"chunk beyond the blob", chunkTooLong},
        {"chunk length near 2^32", hugeChunk},
        {"four-byte tail", fourByteTail},
        {"seven-byte tail", sevenByteTail},
        {"cut short", Bytes(valid.begin(), valid.end() - 4)},
    };
    const std::vector<double> before = Values();
    for (const Case& c : cases) {
        // The parameters and the restore count are checked along with the result, since a blob
        // must be checked in full before any of it is applied: several of these cases start with a
        // usable "parm".
        EXPECT_EQ(Load(c.blob), kResultFalse) << c.name;
        EXPECT_EQ(Values(), before) << c.name;
        EXPECT_EQ(plugin->restores, 0) << c.name;
    }
    EXPECT_EQ(plugin->setState(nullptr), kResultFalse);
    EXPECT_EQ(Load(valid), kResultOk);  // the same chunks, whole, are taken
}

TEST_F(RecordedState, RefusingStreamsChangeNothing) {
    const Bytes valid = Blob({{"parm", Doubles({1, 1, 1, 1, 1, 1, 1})}, {"test", Text("new")}});
    const std::vector<double> before = Values();
    // Fails after 40 of the 88 bytes, when the header and part of "parm" have already been
    // delivered.
    PieceStream failsMidRead(valid, 16, 40);
    EXPECT_EQ(plugin->setState(&failsMidRead), kResultFalse);
    FakeStream emptyStream;
    EXPECT_EQ(plugin->setState(&emptyStream), kResultFalse);
    EndlessStream endless;  // beyond the largest state accepted
    EXPECT_EQ(plugin->setState(&endless), kResultFalse);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(plugin->restores, 0);
}

TEST_F(RecordedState, StreamThatCannotSeekIsReadToItsEnd) {
    const std::vector<double> saved = Distinct(7, 0.125);
    const Bytes blob = Blob({{"parm", Doubles(saved)}, {"test", Text("slow")}});
    // Pieces of 7 bytes divide neither the 12-byte header nor the doubles, so fields arrive split
    // across reads.
    PieceStream stream(blob, 7);
    EXPECT_EQ(plugin->setState(&stream), kResultOk);
    EXPECT_EQ(Values(), saved);
    EXPECT_EQ(plugin->restored, "slow");
}

TEST_F(RecordedState, ChunksAndParametersTakenFromAcceptedBlobs) {
    const std::vector<double> start = Distinct(7, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Bytes oddParm = Doubles({0.25, 0.75});
    oddParm.insert(oddParm.end(), {0, 0, 0, 0});  // 20 bytes: two whole values
    struct Case {
        const char* name;
        Bytes blob;
        tresult result;
        std::vector<double> expected;  // parameters after the load
        std::string restored;
    };
    // Only the finite values at indices 0, 2 and 3 are taken; the parameters at 1, 4, 5 and 6 keep
    // their starting values.
    std::vector<double> withNaN = start;
    withNaN[0] = 0.0;
    withNaN[2] = 0.125;
    withNaN[3] = 1.0;
    std::vector<double> shortParm = start;
    shortParm[0] = 0.0;
    shortParm[1] = 0.25;
    shortParm[2] = 0.75;
    std::vector<double> oddExpected = start;
    oddExpected[0] = 0.25;
    oddExpected[1] = 0.75;
    const std::vector<double> all = Distinct(7, 0.0625);
    std::vector<double> longParm = all;
    longParm.push_back(0.5);
    longParm.push_back(0.5);
    // Without a "parm" chunk the result is kResultFalse, yet RestoreState still runs and the
    // plug-in gets its chunk. A false result therefore does not by itself mean that nothing was
    // restored.
    const Case cases[] = {
        {"no parm", Blob({{"test", Text("only")}}), kResultFalse, start, "only"},
        {"no chunks", Blob({}), kResultFalse, start, "<none>"},
        {"trailing chunk", Blob({{"parm", Doubles(all)}, {"test", Text("tail")}}, 1), kResultOk, all, "tail"},
        {"second parm wins", Blob({{"parm", Doubles(Distinct(7, 0.25))}, {"parm", Doubles(all)}}), kResultOk, all,
         "<none>"},
        {"short parm", Blob({{"parm", Doubles({0.0, 0.25, 0.75})}}), kResultOk, shortParm, "<none>"},
        {"long parm", Blob({{"parm", Doubles(longParm)}}), kResultOk, all, "<none>"},
        {"odd parm length", Blob({{"parm", oddParm}}), kResultOk, oddExpected, "<none>"},
        {"non-finite values", Blob({{"parm", Doubles({0.0, nan, 0.125, 1.0, inf, -inf, nan})}}), kResultOk, withNaN,
         "<none>"},
        {"unknown chunks", Blob({{"zzzz", Bytes(12, 7)}, {"parm", Doubles(all)}, {"test", Text("x")}}), kResultOk,
         all, "x"},
    };
    for (const Case& c : cases) {
        // Parameters that a blob leaves out keep their old value, so each case has to begin from
        // `start` and not from what the previous one loaded.
        SetValues(start);
        plugin->restores = 0;
        EXPECT_EQ(Load(c.blob), c.result) << c.name;
        EXPECT_EQ(Values(), c.expected) << c.name;
        EXPECT_EQ(plugin->restores, 1) << c.name;
        EXPECT_EQ(plugin->restored, c.restored) << c.name;
    }
}

TEST_F(DCState, StreamsThatRefuseOrStopWritingFail) {
    const Bytes whole = Save();
    struct Case {
        int32 piece;
        size_t total;
        tresult result;
    };
    // The whole blob through pieces of 5 bytes; a stream that stops after 50 bytes; one that
    // takes nothing.
    const Case cases[] = {{5, SIZE_MAX, kResultOk}, {1, SIZE_MAX, kResultOk}, {64, 50, kResultFalse},
                          {64, 0, kResultFalse}};
    for (const Case& c : cases) {
        ShortWritingStream stream(c.piece, c.total);
        EXPECT_EQ(plugin->getState(&stream), c.result) << c.piece << "/" << c.total;
        if (c.result == kResultOk) {
            EXPECT_EQ(stream.bytes, whole);
        }
    }
    // This stream returns kResultFalse from write, whereas the cases above report success with a
    // short count; getState must fail either way.
    FakeStream refusing;
    EXPECT_EQ(plugin->getState(&refusing), kResultFalse);
    EXPECT_EQ(plugin->getState(nullptr), kResultFalse);
}

// Damaged blobs never crash and never change parameters unless the blob is accepted, and an
// accepted blob leaves every parameter a normalized value.
TEST_F(DCState, DamagedBlobsAreHandledSafely) {
    const std::vector<double> baseline = Distinct(13, 0.0625);
    SetValues(baseline);
    const Bytes valid = Save();
    std::mt19937 random(20240611u);
    // The ASSERT macros return only from this lambda, so a failing blob is reported and the loops
    // go on with the next. `what` identifies the blob in the message.
    auto check = [&](const Bytes& blob, const std::string& what) {
        const tresult result = Load(blob);
        const std::vector<double> after = Values();
        if (result != kResultOk) {
            ASSERT_EQ(after, baseline) << what;
            return;
        }
        // A NaN fails both comparisons, so this also rejects non-finite values.
        for (double v : after)
            ASSERT_TRUE(v >= 0.0 && v <= 1.0) << what;
        // An accepted blob may have changed the parameters; without this reset the next refused
        // blob would be compared with the wrong values.
        SetValues(baseline);
    };
    for (size_t length = 0; length < valid.size(); ++length)
        check(Bytes(valid.begin(), valid.begin() + static_cast<long>(length)), "truncated " + std::to_string(length));
    // Flips each bit of header, ids, lengths and values in turn. Bit 7 of byte 27, for example, is
    // the sign of the first value and turns 0.0625 into -0.0625.
    for (size_t bit = 0; bit < valid.size() * 8; ++bit) {
        Bytes flipped = valid;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        check(flipped, "bit " + std::to_string(bit));
    }
    // Values near 2^32 wrap when a header size is added in 32 bits: 0xFFFFFFF4 + 12 and 0xFFFFFFF8
    // + 8 both give 0. 113 and 105 are one more than the true payload size, 112, and the true
    // "parm" length, 104. Each is tried in both fields.
    const uint32_t lengths[] = {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFF4u, 0xFFFFFFF8u, 113, 105};
    for (uint32_t length : lengths) {
        for (size_t at : {size_t(8), size_t(16)}) {
            Bytes oversized = valid;
            for (int i = 0; i < 4; ++i)
                oversized[at + i] = static_cast<uint8_t>(length >> (8 * i));
            check(oversized, "length " + std::to_string(length) + " at " + std::to_string(at));
        }
    }
    // The generator has a fixed seed and mt19937 is fully specified, so blob n is the same in
    // every run and a failure can be repeated from its number.
    for (int n = 0; n < 2000; ++n) {
        Bytes blob(random() % 300);
        for (uint8_t& b : blob)
            b = static_cast<uint8_t>(random());
        if (n % 2 && blob.size() >= 12) {
            // A valid header in front of the noise, so the chunk walk is reached.
            const Bytes header = Blob({});
            // Copies only the magic and the number after it. The size field is then set to the
            // real remainder, so a 100-byte blob states 88 and passes the size check.
            std::copy(header.begin(), header.begin() + 8, blob.begin());
            const uint32_t payload = static_cast<uint32_t>(blob.size() - 12);
            for (int i = 0; i < 4; ++i)
                blob[8 + i] = static_cast<uint8_t>(payload >> (8 * i));
        }
        check(blob, "random " + std::to_string(n));
    }
}

} // namespace
