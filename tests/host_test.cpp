// The test host: its event lists, parameter queues, transport and files on their own; the
// probe bundle loaded through Module, Instance and Renderer; the tlhost command; and, once it is
// built, the Tidelock bundle end to end.
#include <cairo.h>
#include <fcntl.h>
#include <glib.h> // before smf.h, which includes it inside extern "C"
#include <smf.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/AtomicFile.h"
#include "host/Error.h"
#include "host/EventList.h"
#include "host/Instance.h"
#include "host/MidiFile.h"
#include "host/Module.h"
#include "host/ParameterChanges.h"
#include "host/Patch.h"
#include "host/Plot.h"
#include "host/Renderer.h"
#include "host/ScopedInstance.h"
#include "host/StringConvert.h"
#include "host/Transport.h"
#include "host/WavFile.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn below,
// so that tlhost runs with the environment of the test itself.
extern char** environ;

// Allocation counting for the whole test binary: every operator new while g_counting is set is
// counted, including those of a loaded plug-in (it binds to these definitions).
namespace {
// Both variables are atomic because operator new may run on several threads at once. The switch is
// global and not per thread, so while it is set the allocations of other threads are counted as
// well.
std::atomic<bool> g_counting {false};
std::atomic<long> g_allocations {0};

// Counts first and allocates afterwards, so a request that ends in std::bad_alloc has still been
// counted. It must not itself use anything that allocates through operator new, or it would call
// itself.
void* countedNew(std::size_t size)
{
    // Relaxed order is enough here: the flag and the number stand for themselves, and no other
    // data is published through them.
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure, while operator new has to return
    // a usable pointer even for size 0. Hence a request for 0 bytes becomes one for 1 byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The replaced forms belong together: the new forms take their memory from malloc through
// countedNew, and the delete forms below give it back with free. A form of either kind that used
// another allocator would hand free a block that malloc does not know.
void* operator new(std::size_t size)
{
    return countedNew(size);
}
void* operator new[](std::size_t size)
{
    return countedNew(size);
}
// The nothrow forms report failure as a null pointer. The catch is needed because the function is
// noexcept: a std::bad_alloc leaving it would end the program through std::terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedNew(size);
    } catch (...) {
        return nullptr;
    }
}
// This form is called by the language itself when a constructor throws inside a `new
// (std::nothrow)` expression; an ordinary delete expression uses one of the forms further down.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
// The sized forms are what a compiler may call when it knows the object's size. The size is
// ignored, since free finds the block from its pointer alone.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace TLHost;
using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

// Counts the allocations made while it lives.
class AllocationCounter {
public:
    // The count is set to zero before counting is switched on; the other way round, an allocation
    // in between would be lost. The counter is shared by the whole process, so two of these
    // objects must not live at once: the second would reset the first one's count, and whichever
    // ends first would stop the counting for both.
    AllocationCounter()
    {
        g_allocations = 0;
        g_counting = true;
    }
    ~AllocationCounter() { g_counting = false; }
    long count() const { return g_allocations.load(); }
};

const std::string kProbe = TL_PROBE_BUNDLE_PATH;
const std::string kTidelock = TL_BUNDLE_PATH;
const std::string kTlhost = TL_TLHOST_PATH;

// Looks for the library inside the bundle and not for the bundle folder, so a folder in which the
// library has not been built yet counts as not built. Tests that need the bundle are then skipped
// instead of failing.
bool tidelockBuilt()
{
    return fs::exists(kTidelock + "/Contents/x86_64-linux/Tidelock.so");
}

// A fresh folder, removed with its contents afterwards.
class TempDir {
public:
    // mkdtemp replaces the six X characters in place, which is why the pattern is a string that
    // can be written to. It also creates the folder under a name not yet in use, so test runs side
    // by side do not meet. If it fails the constructor throws, and the destructor, which would
    // delete m_path, does not run.
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tlhost-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    // The overload with an error code is used so that a failed removal cannot throw out of a
    // destructor, which would end the test program.
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Names come in the order the file system gives them, which is unspecified, so callers compare
    // a list of one name, a size or emptiness. Names that begin with a dot are included; a
    // temporary file left behind by a failed write therefore shows up here.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};

// --- the probe's record, read back through getState ---

struct ProbeBlock {
    // The fields are declared in the order in which readProbe reads them from a "block" line.
    // Whoever adds a field to the line has to add it at the same place in that chain of reads, or
    // the values after it move into the wrong fields.
    int index = 0, numSamples = 0, mode = 0, sampleSize = 0, numInputs = 0, numOutputs = 0;
    int inputChannels = 0, outputChannels = 0, hasContext = 0;
    uint32_t state = 0;
    double rate = 0;
    int64_t projectSamples = 0;
    double projectMusic = 0, bar = 0, tempo = 0;
    int num = 0, den = 0;
};
// One event as the probe received it; `offset` counts from the start of its block. `hex` holds the
// bytes of a SysEx message as upper-case digits, two per byte, and `size` is their number: F0 7D
// 01 02 F7 gives size 5 and "F07D0102F7". It is read last, so a line that ends before it leaves
// the string empty and the other fields intact.
struct ProbeEvent {
    int block = 0, type = 0, bus = 0, offset = 0, channel = 0, pitch = 0;
    double velocity = 0;
    uint32_t size = 0;
    std::string hex;
};
// One automation point as the probe received it. `index` is its place within its parameter's queue
// for that block, so it starts at 0 again in the next block, and `offset` counts from the start of
// the block.
struct ProbePoint {
    int block = 0;
    uint32_t id = 0;
    int index = 0, offset = 0;
    double value = 0;
};
// Parameters are kept by id, while blocks, events and points keep the order of their lines, which
// the tests rely on when they compare them one by one with a table.
struct ProbeRecord {
    std::map<uint32_t, double> params;
    std::vector<ProbeBlock> blocks;
    std::vector<ProbeEvent> events;
    std::vector<ProbePoint> points;
};

// The state of the probe is text: a header line, then one record per line whose first word tells
// its kind. Lines of a kind not listed here are skipped. The checks are EXPECT and not ASSERT,
// because ASSERT returns without a value and this function has to return a record; callers
// therefore ASSERT the sizes before they index into the lists.
ProbeRecord readProbe(Instance& probe)
{
    const StateResult state = probe.getState();
    EXPECT_EQ(state.result, kResultOk);
    std::istringstream in(std::string(state.data.begin(), state.data.end()));
    ProbeRecord record;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "TLPROBE 1");
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "param") {
            uint32_t id = 0;
            double value = 0;
            f >> id >> value;
            record.params[id] = value;
        } else if (kind == "block") {
            ProbeBlock b;
            f >> b.index >> b.numSamples >> b.mode >> b.sampleSize >> b.numInputs >> b.numOutputs >> b.inputChannels >>
                b.outputChannels >> b.hasContext >> b.state >> b.rate >> b.projectSamples >> b.projectMusic >> b.bar >>
                b.tempo >> b.num >> b.den;
            record.blocks.push_back(b);
        } else if (kind == "event") {
            ProbeEvent e;
            f >> e.block >> e.type >> e.bus >> e.offset >> e.channel >> e.pitch >> e.velocity >> e.size >> e.hex;
            record.events.push_back(e);
        } else if (kind == "point") {
            ProbePoint p;
            f >> p.block >> p.id >> p.index >> p.offset >> p.value;
            record.points.push_back(p);
        } else if (kind == "overflow") {
            // The counts start at -1, so a line that breaks off early does not pass as "nothing
            // lost": "overflow 0 0" leaves c at -1 and the sum at -1. A full line of zeros gives
            // 0.
            int a = -1, b = -1, c = -1;
            f >> a >> b >> c;
            EXPECT_EQ(a + b + c, 0) << "the probe's record overflowed";
        }
    }
    return record;
}

// Parameter ids of the probe, which are also the positions in its parameter list. Setting kTouch
// makes the probe report an edit of kGain to the host; kModWheel and kBend are the targets of its
// MIDI mapping.
constexpr ParamID kGain = 0, kMode = 1, kTouch = 2, kModWheel = 3, kBend = 4;

// --- running tlhost ---

struct RunResult {
    // Stays -1 if tlhost could not be started or was ended by a signal, so it cannot be taken for
    // an exit status, which lies between 0 and 255.
    int status = -1;
    std::string out;
    std::string err;
    // Splits at line ends without keeping them. A line end after the last line adds no empty
    // entry, so "message\n" counts as one line, as expectFailure requires.
    std::vector<std::string> errLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

// A file that does not exist reads as an empty string. After a failed start of tlhost this leaves
// both texts empty, and the status of -1 tells what happened.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs tlhost with its output captured in files of a folder of its own.
RunResult runTlhost(const std::vector<std::string>& args)
{
    // The captured output goes into a folder of its own and not into the caller's, because
    // expectFailure checks that the caller's folder has stayed empty. It is removed on return,
    // after both files have been read.
    TempDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions are carried out in the child, so the test's own stdout and stderr stay as they
    // are. Files are used instead of pipes: a pipe that nobody empties while waitpid waits would
    // fill up and block the child. It also means that tlhost sees no terminal, on which the test
    // of the progress bar depends.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This vector owns the texts while argv holds pointers into them, so nothing may be added or
    // changed once the pointers have been taken. The path of the program comes first, as argument
    // 0.
    std::vector<std::string> all {kTlhost};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    // The null pointer marks the end of the argument list for the new program; without it the list
    // would be read beyond its end.
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    // posix_spawn takes the path as it stands and does not search PATH. It returns 0 on success
    // and an error number otherwise; in that case there is no child to wait for.
    if (posix_spawn(&pid, kTlhost.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

// One line on stderr that names `what`, exit status 2, and nothing written into `dir`.
void expectFailure(const RunResult& r, const std::string& what, const TempDir& dir)
{
    EXPECT_EQ(r.status, 2) << r.err;
    const auto lines = r.errLines();
    // ASSERT stops here if there is no line or more than one, since the next check reads lines[0].
    // For the check of the folder at the end, callers keep their input files somewhere else: a
    // junk MIDI file in `dir` would make it fail.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find(what), std::string::npos) << lines[0];
    EXPECT_TRUE(dir.entries().empty());
}

// Writes a small MIDI file with libsmf.
struct SmfEvent {
    // Counted from the start of the track, not from the event before. `bytes` is the complete
    // message with its status byte; a meta event is written out as FF, type, length and data.
    int pulses;
    std::vector<uint8_t> bytes;
};
// The ASSERTs return from this helper only. The calling test has then failed but runs on, and
// finds no file or an unfinished one.
void writeMidiFile(const std::string& path, int ppqn, const std::vector<SmfEvent>& events)
{
    smf_t* smf = smf_new();
    ASSERT_NE(smf, nullptr);
    ASSERT_EQ(smf_set_ppqn(smf, ppqn), 0);
    smf_track_t* track = smf_track_new();
    // The track joins the file before it receives events, because libsmf works out the time of an
    // event from the resolution and the tempo map of the file the track belongs to.
    smf_add_track(smf, track);
    for (const SmfEvent& e : events) {
        // libsmf takes a pointer to non-const data, so it is given a copy; it makes its own copy
        // of the bytes, and this one may go at the end of the loop pass.
        std::vector<uint8_t> copy = e.bytes;
        smf_event_t* ev = smf_event_new_from_pointer(copy.data(), static_cast<int>(copy.size()));
        ASSERT_NE(ev, nullptr);
        smf_track_add_event_pulses(track, ev, e.pulses);
    }
    ASSERT_EQ(smf_save(smf, path.c_str()), 0);
    // Frees the track and its events along with the file, since they have been handed over to it.
    smf_delete(smf);
}

std::vector<std::vector<float>> readWav(const std::string& path, SF_INFO& info)
{
    // libsndfile wants the format field to be zero when it opens a file for reading; it then fills
    // in the description, which the caller also gets back.
    info = SF_INFO();
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    if (!sf)
        return {};
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    // This call counts in frames, one sample of every channel, and not in single samples, so its
    // result is compared with info.frames.
    EXPECT_EQ(sf_readf_float(sf, interleaved.data(), info.frames), info.frames);
    sf_close(sf);
    std::vector<std::vector<float>> channels(static_cast<size_t>(info.channels),
                                             std::vector<float>(static_cast<size_t>(info.frames)));
    // Takes the interleaved samples apart into one vector per channel. With 3 channels, frame 2 of
    // channel 1 lies at index 2 * 3 + 1 = 7.
    for (sf_count_t i = 0; i < info.frames; ++i) {
        for (int c = 0; c < info.channels; ++c)
            channels[static_cast<size_t>(c)][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels + c)];
    }
    return channels;
}

// Leaves cairo's and fontconfig's caches freed at exit, for leak checkers.
class PlotResources : public ::testing::Environment {
public:
    // Runs after the last test, when nothing draws any more, so the caches can be given up without
    // being filled again.
    void TearDown() override { releasePlotResources(); }
};
// googletest takes over the object and deletes it, so it must not be deleted here. The environment
// has to be registered before the tests run; initialising a global variable does this before main,
// and the pointer itself serves no other purpose.
const auto* const g_plotResources = ::testing::AddGlobalTestEnvironment(new PlotResources);

// ======================================================================================
// The host's own pieces
// ======================================================================================

TEST(HostEventList, HoldsAFixedNumberOfEventsAndCopiesSysEx)
{
    // Room for 3 events and for 8 bytes of SysEx data. `owned` takes over the reference the new
    // object is born with; wrapping the pointer without it would add a second one that nobody
    // releases.
    IPtr<EventList> list = owned(new EventList(3, 8));
    EXPECT_TRUE(list->addNoteOn(5, 1, 60, 0.5f));
    uint8_t sysex[8] = {0xF0, 0x7D, 0x01, 0xF7};
    EXPECT_TRUE(list->addSysEx(9, sysex, 4));
    sysex[1] = 0; // the list keeps its own copy
    // 4 + 5 = 9 bytes would not fit into 8. The refused message must not take up an event slot
    // either: the note-off that follows still finds room as the third event.
    EXPECT_FALSE(list->addSysEx(9, sysex, 5)) << "8-byte arena with 4 bytes used holds no 5 more";
    EXPECT_TRUE(list->addNoteOff(10, 1, 60, 0.f));
    EXPECT_FALSE(list->addNoteOn(11, 0, 61, 1.f)) << "capacity is 3";
    ASSERT_EQ(list->getEventCount(), 3);

    Event e {};
    ASSERT_EQ(list->getEvent(0, e), kResultOk);
    EXPECT_EQ(e.type, Event::kNoteOnEvent);
    EXPECT_EQ(e.sampleOffset, 5);
    EXPECT_EQ(e.noteOn.channel, 1);
    EXPECT_EQ(e.noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(e.noteOn.velocity, 0.5f);
    EXPECT_EQ(e.noteOn.noteId, -1);
    ASSERT_EQ(list->getEvent(1, e), kResultOk);
    EXPECT_EQ(e.type, Event::kDataEvent);
    EXPECT_EQ(e.data.type, static_cast<uint32>(DataEvent::kMidiSysEx));
    ASSERT_EQ(e.data.size, 4u);
    EXPECT_EQ(e.data.bytes[1], 0x7D);
    // The list holds 3 events at indices 0 to 2, so index 3 is the first one out of range.
    EXPECT_EQ(list->getEvent(3, e), kInvalidArgument);

    list->clear();
    EXPECT_EQ(list->getEventCount(), 0);
    // Exactly 8 bytes fit into the empty arena: the limit itself is allowed.
    EXPECT_TRUE(list->addSysEx(0, sysex, 8)) << "clear() frees the arena";
}

TEST(HostParamValueQueue, KeepsPointsInOffsetOrder)
{
    IPtr<ParamValueQueue> q = owned(new ParamValueQueue(3));
    q->reset(42);
    int32 index = -1;
    // `index` reports where the point ended up. Offset 100 goes to index 0; offset 10 is put in
    // front of it, also at 0, which moves 100 to index 1; the second value for 100 replaces the
    // first one there. After 511 the queue is full, and 200 is turned down although it would
    // belong in the middle.
    EXPECT_EQ(q->addPoint(100, 0.5, index), kResultOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(q->addPoint(10, 0.1, index), kResultOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(q->addPoint(100, 0.7, index), kResultOk) << "same offset replaces the value";
    EXPECT_EQ(index, 1);
    EXPECT_EQ(q->addPoint(511, 1.0, index), kResultOk);
    EXPECT_EQ(q->addPoint(200, 0.2, index), kResultFalse) << "capacity is 3";
    EXPECT_EQ(q->getParameterId(), 42u);
    ASSERT_EQ(q->getPointCount(), 3);
    const int32 offsets[] = {10, 100, 511};
    const double values[] = {0.1, 0.7, 1.0};
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = -1;
        ParamValue value = -1;
        ASSERT_EQ(q->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, offsets[i]);
        EXPECT_DOUBLE_EQ(value, values[i]);
    }
}

TEST(HostParameterChanges, GivesOneQueuePerParameter)
{
    // A pool of 2 queues with 4 points each. Asking for id 7 a second time has to give the same
    // queue at the same index, or the changes of one parameter would be spread over two queues.
    IPtr<ParameterChanges> changes = owned(new ParameterChanges(2, 4));
    int32 a = -1, b = -1, c = -1;
    IParamValueQueue* qa = changes->addParameterData(7, a);
    IParamValueQueue* qb = changes->addParameterData(9, b);
    EXPECT_EQ(changes->addParameterData(7, c), qa);
    EXPECT_EQ(c, a);
    EXPECT_NE(qa, qb);
    EXPECT_EQ(changes->addParameterData(11, c), nullptr) << "pool of 2 queues";
    EXPECT_EQ(changes->getParameterCount(), 2);
    // Works although both queues are taken, because id 9 already has one.
    EXPECT_TRUE(changes->addPoint(9, 3, 0.25));
    EXPECT_EQ(changes->find(9)->getPointCount(), 1);
    changes->clear();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
}

TEST(HostStringConvert, RoundTripsUtf8ThroughString128)
{
    String128 buffer {};
    // Characters of two and of four bytes in UTF-8. The two-byte C2 B5 becomes the single unit
    // 0x00B5 right after "Gain ", at index 5. The last character lies beyond 0xFFFF and needs a
    // pair of surrogates in UTF-16, which the way back has to join again.
    const std::string text = "Gain \xC2\xB5V \xC3\xBC \xF0\x9F\x98\x80";
    toString128(text, buffer);
    EXPECT_EQ(buffer[5], 0x00B5);
    EXPECT_EQ(toUtf8(buffer), text);

    // A String128 has 128 units, one of which is needed for the terminating zero. 300 characters
    // are therefore cut to 127, with the zero at index 127.
    toString128(std::string(300, 'x'), buffer);
    EXPECT_EQ(toUtf8(buffer), std::string(127, 'x'));
    EXPECT_EQ(buffer[127], 0);
}

TEST(HostTransport, FillsTheContextAndMovesOnlyWhilePlaying)
{
    Transport t;
    t.tempo = 90;
    t.timeSigNumerator = 3;
    t.timeSigDenominator = 4;
    t.positionSamples = 48000 * 3; // 3 s = 4.5 quarter notes at 90 BPM
    ProcessContext c {};
    t.fill(c, 48000);
    EXPECT_EQ(c.state & ProcessContext::kPlaying, static_cast<uint32>(ProcessContext::kPlaying));
    for (uint32 flag : {ProcessContext::kTempoValid, ProcessContext::kTimeSigValid, ProcessContext::kProjectTimeMusicValid,
                        ProcessContext::kBarPositionValid})
        EXPECT_EQ(c.state & flag, flag);
    EXPECT_DOUBLE_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.projectTimeSamples, 144000);
    EXPECT_DOUBLE_EQ(c.projectTimeMusic, 4.5);
    // A bar of 3/4 lasts 3 quarter notes, so position 4.5 lies in the second bar, which starts at
    // 3.0.
    EXPECT_DOUBLE_EQ(c.barPositionMusic, 3.0);
    EXPECT_DOUBLE_EQ(c.tempo, 90);
    EXPECT_EQ(c.timeSigNumerator, 3);
    EXPECT_EQ(c.timeSigDenominator, 4);
    t.advance(512);
    EXPECT_EQ(t.positionSamples, 144512);
    t.playing = false;
    t.advance(512);
    EXPECT_EQ(t.positionSamples, 144512);
    t.fill(c, 48000);
    EXPECT_EQ(c.state & ProcessContext::kPlaying, 0u);
}

TEST(HostModule, ResolvesBundleFoldersAndNamesWhatIsMissing)
{
    // The library's name comes from the name of the bundle folder. A slash at the end, as
    // completion in a shell leaves it, must not turn that name into an empty one, and a path
    // straight to a library comes back as it is.
    EXPECT_EQ(Module::resolveLibraryPath(kProbe), kProbe + "/Contents/x86_64-linux/TLProbe.so");
    EXPECT_EQ(Module::resolveLibraryPath(kProbe + "/"), kProbe + "/Contents/x86_64-linux/TLProbe.so");
    const std::string so = kProbe + "/Contents/x86_64-linux/TLProbe.so";
    EXPECT_EQ(Module::resolveLibraryPath(so), so);

    TempDir dir;
    const std::string empty = dir / "Empty.vst3";
    fs::create_directories(empty);
    // Written as try and catch instead of EXPECT_THROW because the text of the message is checked.
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // does not swallow it.
    try {
        Module::resolveLibraryPath(empty);
        FAIL() << "an empty bundle resolved";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Empty.vst3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Contents/x86_64-linux/Empty.so"), std::string::npos) << e.what();
    }
    try {
        Module::load(dir / "Missing.vst3");
        FAIL() << "a missing bundle loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "bundle not found: " + (dir / "Missing.vst3"));
    }
    const std::string junk = dir / "junk.so";
    std::ofstream(junk) << "not a library";
    try {
        Module::load(junk);
        FAIL() << "a text file loaded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot load " + junk), std::string::npos) << e.what();
    }
}

TEST(HostAtomicFile, AppearsOnlyOnCommit)
{
    TempDir dir;
    const std::string path = dir / "out.bin";
    {
        AtomicFile f(path);
        std::ofstream(f.tempPath()) << "half";
        EXPECT_FALSE(fs::exists(path));
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means "begins with". The folder matters because a file can be renamed in one step only
        // within the same file system; the leading dot keeps the unfinished file out of ordinary
        // listings.
        EXPECT_EQ(f.tempPath().rfind(dir.path() + "/.", 0), 0u) << "temporary file in the same folder";
    }
    EXPECT_TRUE(dir.entries().empty()) << "no commit: nothing left";
    {
        AtomicFile f(path);
        std::ofstream(f.tempPath()) << "whole";
        f.commit();
    }
    EXPECT_EQ(readText(path), "whole");
    EXPECT_EQ(dir.entries().size(), 1u);
    // Already the constructor refuses a folder that does not exist, so the caller learns of it
    // before the content has been worked out.
    EXPECT_THROW(AtomicFile(dir / "no/such/folder/x.wav"), Error);
}

// ======================================================================================
// The probe bundle through Module and Instance
// ======================================================================================

TEST(HostProbe, ListsTheFactoryClasses)
{
    auto module = Module::load(kProbe);
    const auto& classes = module->classes();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].index, 0);
    EXPECT_EQ(classes[0].name, "TL Probe");
    EXPECT_EQ(classes[0].category, "Audio Module Class");
    EXPECT_EQ(classes[0].subCategories, "Fx");
    EXPECT_EQ(classes[0].version, "1.0.0");
    EXPECT_EQ(classes[0].sdkVersion, "VST 3.7.2");
    EXPECT_EQ(classes[0].cidString(), "544C50524F4245000000000000000001");
    EXPECT_EQ(classes[1].category, "Component Controller Class");
    EXPECT_EQ(classes[2].subCategories, "Instrument");
    EXPECT_EQ(module->factoryInfo().vendor, "Tidelock test host");

    // Addresses are compared because names are not unique: classes 0 and 2 are both called "TL
    // Probe", and a search by name has to give the first of them. The other one is reached by its
    // index or its id, whose hexadecimal digits may be of either case.
    EXPECT_EQ(&module->findClass("TL Probe"), &classes[0]);
    EXPECT_EQ(&module->findClass("2"), &classes[2]);
    EXPECT_EQ(&module->findClass("544c50524f4245000000000000000003"), &classes[2]);
    EXPECT_THROW(module->findClass("TL Nothing"), Error);
    EXPECT_THROW(module->findClass("3"), Error);
    EXPECT_THROW(Instance(module, 1), Error) << "a controller class is no audio module";
}

TEST(HostProbe, DrivesTheLifecycleInDawOrder)
{
    auto module = Module::load(kProbe);
    // A symbol comes without a type. The cast must agree with the function in the probe, because
    // neither the compiler nor the loader can check it.
    auto lifecycle = reinterpret_cast<const char* (*)()>(module->symbol("TLProbeLifecycle"));
    auto reset = reinterpret_cast<void (*)()>(module->symbol("TLProbeResetLifecycle"));
    ASSERT_TRUE(lifecycle && reset);
    // Drops what earlier use of the library may have recorded, so that the text below begins with
    // the construction of this instance.
    reset();
    {
        Instance probe(module, "TL Probe");
        probe.prepare({44100, 256, true});
        probe.process(256);
        // The second call leaves no trace in the expected text, where "process" stands once for
        // both. The inner scope has to end before the record is read, since taking the instance
        // down is part of what is compared.
        probe.process(128);
    }
    EXPECT_EQ(std::string(lifecycle()),
              "construct;initialize(Tidelock Test Host,support=1);setComponentHandler;"
              "activateBus(audio,in,0,1);activateBus(audio,in,1,1);activateBus(audio,out,0,1);"
              "activateBus(audio,out,1,1);activateBus(event,in,0,1);"
              "setupProcessing(realtime,32,256,44100);setActive(1);setProcessing(1);process;"
              "setProcessing(0);setActive(0);setComponentHandler(null);terminate;destroy");
}

TEST(HostProbe, ReportsBusesAndParameters)
{
    ScopedInstance probe(kProbe);
    const auto audioIn = probe->buses(kAudio, kInput);
    ASSERT_EQ(audioIn.size(), 2u);
    EXPECT_EQ(audioIn[0].name, "Input");
    EXPECT_EQ(audioIn[0].channelCount, 2);
    EXPECT_TRUE(audioIn[0].active);
    EXPECT_EQ(audioIn[1].name, "Sidechain");
    EXPECT_EQ(audioIn[1].busType, kAux);
    const auto eventIn = probe->buses(kEvent, kInput);
    ASSERT_EQ(eventIn.size(), 1u);
    EXPECT_EQ(eventIn[0].name, "MIDI in");
    EXPECT_EQ(eventIn[0].channelCount, 16);
    EXPECT_EQ(probe->busCount(kEvent, kOutput), 0);
    // Two audio inputs, two audio outputs and one event input. The channel counts below add up the
    // audio buses of one direction: 2 for the main bus and 1 for the second one give 3.
    EXPECT_EQ(probe->allBuses().size(), 5u);
    EXPECT_EQ(probe->inputChannelCount(), 3);
    EXPECT_EQ(probe->outputChannelCount(), 3);
    EXPECT_EQ(probe->outputChannelNames(), (std::vector<std::string> {"Output 1", "Output 2", "Aux 1"}));

    const auto params = probe->parameters();
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0].id, kGain);
    EXPECT_EQ(params[0].title, "Gain");
    EXPECT_EQ(params[0].units, "dB");
    EXPECT_EQ(params[0].stepCount, 0);
    // The gain runs from -60 to +12 dB, a span of 72. The default of 0 dB thus lies at 60 / 72, -6
    // dB at 54 / 72, and the middle of the range is -24 dB.
    EXPECT_NEAR(params[0].defaultNormalized, 60.0 / 72.0, 1e-12);
    EXPECT_TRUE(params[0].canAutomate());
    EXPECT_EQ(params[1].stepCount, 2);
    EXPECT_TRUE(params[4].isHidden());
    ASSERT_TRUE(probe->findParameter("Mod Wheel").has_value());
    EXPECT_EQ(probe->findParameter("Mod Wheel")->id, kModWheel);
    EXPECT_FALSE(probe->findParameter("Nothing").has_value());
    EXPECT_EQ(probe->findParameter(kBend)->title, "Bend");

    double normalized = -1;
    EXPECT_EQ(probe->paramValueByString(kGain, "-6", normalized), kResultOk);
    EXPECT_NEAR(normalized, 54.0 / 72.0, 1e-12);
    EXPECT_NE(probe->paramValueByString(kGain, "loud", normalized), kResultOk);
    // Mode has a step count of 2 and so three values, at 0, 0.5 and 1. "Gamma" is the last of them
    // and "Beta", read below, the middle one.
    EXPECT_EQ(probe->paramValueByString(kMode, "Gamma", normalized), kResultOk);
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    std::string text;
    EXPECT_EQ(probe->paramStringByValue(kMode, 0.5, text), kResultOk);
    EXPECT_EQ(text, "Beta");
    EXPECT_EQ(probe->paramStringByValue(kGain, 54.0 / 72.0, text), kResultOk);
    EXPECT_EQ(text.rfind("-6", 0), 0u) << text;
    EXPECT_NEAR(probe->normalizedToPlain(kGain, 0.5), -24.0, 1e-9);
    EXPECT_NEAR(probe->plainToNormalized(kGain, 12.0), 1.0, 1e-12);

    EXPECT_EQ(probe->setParamNormalized(kMode, 0.5), kResultOk);
    EXPECT_DOUBLE_EQ(probe->getParamNormalized(kMode), 0.5);

    ParamID id = 0;
    // The arguments are bus, channel and controller. The probe assigns the modulation wheel on
    // channel 3 as well as elsewhere; controller 7 has no parameter, and bus 1 does not exist
    // among its event inputs.
    EXPECT_TRUE(probe->midiControllerAssignment(0, 3, kCtrlModWheel, id));
    EXPECT_EQ(id, kModWheel);
    EXPECT_FALSE(probe->midiControllerAssignment(0, 0, 7, id));
    EXPECT_FALSE(probe->midiControllerAssignment(1, 0, kCtrlModWheel, id));
}

TEST(HostProbe, RecordsComponentHandlerCalls)
{
    ScopedInstance probe(kProbe);
    // Forgets the calls made while the instance was being set up, so that the three records below
    // come from the one change that follows.
    probe->componentHandler().clear();
    EXPECT_EQ(probe->setParamNormalized(kTouch, 0.25), kResultOk);
    const auto records = probe->componentHandler().records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, EditRecord::Kind::BeginEdit);
    EXPECT_EQ(records[0].id, kGain);
    EXPECT_EQ(records[1].kind, EditRecord::Kind::PerformEdit);
    EXPECT_EQ(records[1].id, kGain);
    EXPECT_DOUBLE_EQ(records[1].value, 0.25);
    EXPECT_EQ(records[2].kind, EditRecord::Kind::EndEdit);

    const StateResult state = probe->getState();
    ASSERT_EQ(probe->setState(state.data), kResultOk);
    const auto restarts = probe->componentHandler().records(EditRecord::Kind::RestartComponent);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].flags, kParamValuesChanged);
}

TEST(HostProbe, SavesAndRestoresStateThroughMemoryStreams)
{
    auto module = Module::load(kProbe);
    std::vector<uint8_t> saved;
    {
        Instance a(module, 0);
        a.setParamNormalized(kGain, 0.75);
        a.setParamNormalized(kMode, 1.0);
        const StateResult state = a.getState();
        ASSERT_EQ(state.result, kResultOk);
        saved = state.data;
        // The header line "TLPROBE 1" takes 10 bytes with its line end, so a longer state holds
        // more than the header.
        ASSERT_GT(saved.size(), 10u);
    }
    Instance b(module, 0);
    EXPECT_EQ(b.setState(saved), kResultOk);
    EXPECT_DOUBLE_EQ(b.getParamNormalized(kGain), 0.75);
    EXPECT_DOUBLE_EQ(b.getParamNormalized(kMode), 1.0);
    const std::string junk = "not a probe state";
    // Foreign data and empty data are both answered with kResultFalse, not with an exception: the
    // answer is the plug-in's own result, passed on by the host.
    EXPECT_EQ(b.setState(std::vector<uint8_t>(junk.begin(), junk.end())), kResultFalse);
    EXPECT_EQ(b.setState({}), kResultFalse);
}

TEST(HostProbe, ProcessCallAllocatesNothing)
{
    {
        // Without this check, a count of 0 further down could just as well mean that the replaced
        // operator new is not in use. The scope ends before the probe is loaded, which switches
        // the counting off again.
        AllocationCounter sanity;
        delete new int(1);
        EXPECT_EQ(sanity.count(), 1) << "the counting operator new is in place";
    }
    ScopedInstance probe(kProbe);
    const uint8_t sysex[] = {0xF0, 0x7D, 0x10, 0x20, 0xF7};
    // Whatever the host or the plug-in sets up on its first call is done here. The limit of zero
    // applies to the blocks after it.
    probe->process(512); // first block outside the window
    AllocationCounter counter;
    // Filling the event and parameter lists belongs to the counted part, since a host does that on
    // the audio thread too. Two points for kGain and one for kModWheel in the same block exercise
    // several queues and several points in one queue.
    for (int block = 0; block < 50; ++block) {
        probe->inputEvents().addNoteOn(3, 0, 60, 0.8f);
        probe->inputEvents().addSysEx(0, sysex, sizeof(sysex));
        probe->inputEvents().addNoteOff(400, 0, 60, 0.f);
        probe->inputParameterChanges().addPoint(kGain, 0, 0.5);
        probe->inputParameterChanges().addPoint(kGain, 256, 0.6);
        probe->inputParameterChanges().addPoint(kModWheel, 100, 0.1);
        probe->processContext().projectTimeSamples = 512 * (block + 1);
        ASSERT_EQ(probe->process(512), kResultOk);
    }
    EXPECT_EQ(counter.count(), 0);
}

// Supports the test before it: if the plug-in brought its own operator new, its allocations in
// process would go unseen and the count of 0 would say nothing about them.
TEST(HostProbe, PluginAllocationsAreCountedToo)
{
    auto module = Module::load(kProbe);
    auto allocateOnce = reinterpret_cast<void (*)()>(module->symbol("TLProbeAllocateOnce"));
    ASSERT_TRUE(allocateOnce);
    AllocationCounter counter;
    allocateOnce();
    EXPECT_EQ(counter.count(), 1) << "allocations inside the loaded module reach this binary's operator new";
}

TEST(HostProbe, GivesAStoppedTransportUntilTold)
{
    ScopedInstance probe(kProbe, 0, {44100, 64, false});
    probe->process(64);
    // From here on process gets no context at all, which the probe records as hasContext 0. A
    // context that is merely stopped, as in the first block, still carries a valid tempo.
    probe->setProcessContextEnabled(false);
    probe->process(32);
    probe->setProcessContextEnabled(true);
    // The position written by the test reaches the plug-in unchanged: the instance does not move
    // the transport by itself. That is the business of Renderer.
    probe->processContext().projectTimeSamples = 777;
    probe->process(16);
    const ProbeRecord r = readProbe(*probe);
    ASSERT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.blocks[0].hasContext, 1);
    EXPECT_EQ(r.blocks[0].state & ProcessContext::kPlaying, 0u);
    EXPECT_EQ(r.blocks[0].state & ProcessContext::kTempoValid, static_cast<uint32_t>(ProcessContext::kTempoValid));
    EXPECT_DOUBLE_EQ(r.blocks[0].tempo, 120);
    EXPECT_DOUBLE_EQ(r.blocks[0].rate, 44100);
    EXPECT_EQ(r.blocks[0].projectSamples, 0);
    EXPECT_EQ(r.blocks[1].hasContext, 0);
    EXPECT_EQ(r.blocks[2].projectSamples, 777);
}

TEST(HostProbe, RefusesProcessOutsideTheSetUpRange)
{
    auto module = Module::load(kProbe);
    Instance probe(module, 0);
    EXPECT_THROW(probe.process(64), Error) << "not active";
    probe.prepare({48000, 128, false});
    // 128 is the largest block announced to the plug-in, whose buffers may have been sized by it,
    // so 129 must not get through.
    EXPECT_THROW(probe.process(129), Error);
    // A block of no samples is legal in VST 3, where hosts use it to hand over parameter changes
    // without rendering audio.
    EXPECT_EQ(probe.process(0), kResultOk);
    EXPECT_THROW(probe.setupProcessing({48000, 256, false}), Error) << "only while inactive";
}

// ======================================================================================
// The Renderer
// ======================================================================================

TEST(HostRenderer, PutsEventsIntoTheirBlocksWithBlockOffsets)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    // 3 * 512 = 1536 samples fill three blocks, and the remaining 464 make a shorter fourth one.
    job.settings.lengthSamples = 2000; // blocks of 512, 512, 512, 464
    // Deliberately out of order, since the renderer has to sort them. The offsets expected below
    // follow from the blocks: 1000 - 512 = 488 in block 1, 1500 - 1024 = 476 in block 2, and 1999
    // - 1536 = 463, the last sample of block 3. The event at -5 is moved to 0 and still comes
    // ahead of the one placed at 0.
    job.events = {
        TimedEvent::noteOn(1000, 2, 64, 100 / 127.f),
        TimedEvent::noteOn(0, 0, 60, 1.f),
        TimedEvent::noteOff(511, 0, 60, 0.25f),
        TimedEvent::noteOn(512, 0, 62, 0.5f),
        TimedEvent::sysEx(1500, {0xF0, 0x7D, 0x01, 0x02, 0xF7}),
        TimedEvent::noteOff(1999, 2, 64),
        TimedEvent::noteOff(2000, 0, 62), // at the length: not given
        TimedEvent::noteOn(-5, 0, 10, 0.1f), // before the start: given at 0
    };
    Renderer renderer(*probe);
    const auto out = renderer.render(job);
    EXPECT_EQ(renderer.blocksRendered(), 4);
    EXPECT_EQ(renderer.eventsDropped(), 1);
    ASSERT_EQ(out.size(), 3u);
    for (const auto& ch : out)
        EXPECT_EQ(ch.size(), 2000u);

    const ProbeRecord r = readProbe(*probe);
    ASSERT_EQ(r.blocks.size(), 4u);
    EXPECT_EQ(r.blocks[0].numSamples, 512);
    EXPECT_EQ(r.blocks[3].numSamples, 464);
    EXPECT_EQ(r.blocks[0].mode, kOffline);
    EXPECT_EQ(r.blocks[0].sampleSize, kSample32);
    EXPECT_EQ(r.blocks[0].numInputs, 2);
    EXPECT_EQ(r.blocks[0].inputChannels, 3);
    EXPECT_EQ(r.blocks[0].outputChannels, 3);

    struct Expected {
        int block, type, offset, channel, pitch;
        float velocity;
    };
    const Expected expected[] = {
        {0, Event::kNoteOnEvent, 0, 0, 10, 0.1f},    {0, Event::kNoteOnEvent, 0, 0, 60, 1.f},
        {0, Event::kNoteOffEvent, 511, 0, 60, 0.25f}, {1, Event::kNoteOnEvent, 0, 0, 62, 0.5f},
        {1, Event::kNoteOnEvent, 488, 2, 64, 100 / 127.f}, {2, Event::kDataEvent, 1500 - 1024, 0, 0, 0.f},
        {3, Event::kNoteOffEvent, 1999 - 1536, 2, 64, 0.f},
    };
    ASSERT_EQ(r.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.events[i].block, expected[i].block);
        EXPECT_EQ(r.events[i].type, expected[i].type);
        EXPECT_EQ(r.events[i].offset, expected[i].offset);
        EXPECT_EQ(r.events[i].channel, expected[i].channel);
        EXPECT_EQ(r.events[i].pitch, expected[i].pitch);
        // The probe hands the velocity back as decimal text, so it is compared as a float with a
        // small tolerance and not bit by bit.
        EXPECT_FLOAT_EQ(static_cast<float>(r.events[i].velocity), expected[i].velocity);
        EXPECT_EQ(r.events[i].bus, 0);
    }
    EXPECT_EQ(r.events[5].size, 5u);
    EXPECT_EQ(r.events[5].hex, "F07D0102F7");
}

TEST(HostRenderer, GivesSeveralPointsPerParameterInOneBlock)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    job.settings.blockSize = 256;
    job.settings.lengthSamples = 1024;
    // With blocks of 256, position 300 becomes offset 44 in block 1, 256 becomes offset 0 there,
    // and 1023 becomes offset 255 in block 3. Block 2 gets no point. In block 0 kMode is expected
    // first, because its change at 5 comes before the first one of kGain at 10.
    job.parameterChanges = {
        {kGain, 300, 0.30}, {kGain, 10, 0.10}, {kGain, 100, 0.20}, {kMode, 5, 0.5},
        {kGain, 255, 0.25}, {kMode, 5, 1.0}, // same offset: the later value stands
        {kGain, 256, 0.40}, {kGain, 1023, 0.90},
    };
    Renderer(*probe).render(job);
    const ProbeRecord r = readProbe(*probe);

    struct Expected {
        int block;
        ParamID id;
        int index, offset;
        double value;
    };
    const Expected expected[] = {
        {0, kMode, 0, 5, 1.0},   {0, kGain, 0, 10, 0.10}, {0, kGain, 1, 100, 0.20}, {0, kGain, 2, 255, 0.25},
        {1, kGain, 0, 0, 0.40},  {1, kGain, 1, 44, 0.30},  {3, kGain, 0, 255, 0.90},
    };
    ASSERT_EQ(r.points.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.points[i].block, expected[i].block);
        EXPECT_EQ(r.points[i].id, expected[i].id);
        EXPECT_EQ(r.points[i].index, expected[i].index);
        EXPECT_EQ(r.points[i].offset, expected[i].offset);
        EXPECT_DOUBLE_EQ(r.points[i].value, expected[i].value);
    }
    // Mirrored to the controller: each block's last point.
    EXPECT_DOUBLE_EQ(probe->getParamNormalized(kGain), 0.90);
    EXPECT_DOUBLE_EQ(probe->getParamNormalized(kMode), 1.0);
}

TEST(HostRenderer, MapsMidiControllersThroughIMidiMapping)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    job.settings.lengthSamples = 1024;
    // VST 3 has no controller events at its inputs: the host asks the plug-in for the parameter
    // that belongs to a controller and sends a point for it. Position 700 thus becomes a point at
    // offset 188 of block 1, and the list of events stays empty. Controller 7 has no parameter and
    // counts as dropped.
    job.events.push_back(TimedEvent::controlChange(700, 4, kCtrlModWheel, 64 / 127.0));
    job.events.push_back(TimedEvent::controlChange(10, 0, 7, 1.0)); // unmapped
    TimedEvent bend;
    bend.type = TimedEvent::Type::PitchBend;
    bend.position = 20;
    bend.value = 1.0;
    job.events.push_back(bend);
    Renderer renderer(*probe);
    renderer.render(job);
    EXPECT_EQ(renderer.eventsDropped(), 1);
    const ProbeRecord r = readProbe(*probe);
    EXPECT_TRUE(r.events.empty());
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0].block, 0);
    EXPECT_EQ(r.points[0].id, kBend);
    EXPECT_EQ(r.points[0].offset, 20);
    EXPECT_DOUBLE_EQ(r.points[0].value, 1.0);
    EXPECT_EQ(r.points[1].block, 1);
    EXPECT_EQ(r.points[1].id, kModWheel);
    EXPECT_EQ(r.points[1].offset, 700 - 512);
    EXPECT_DOUBLE_EQ(r.points[1].value, 64 / 127.0);
}

TEST(HostRenderer, AdvancesTheProcessContextEachBlock)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    // Five full blocks and one of 100 samples, so six contexts are recorded. The start at 48000
    // samples is 1 s, which at 90 BPM is 1.5 quarter notes.
    job.settings.lengthSamples = 5 * 512 + 100;
    job.settings.transport.tempo = 90;
    job.settings.transport.timeSigNumerator = 3;
    job.settings.transport.timeSigDenominator = 4;
    job.settings.transport.positionSamples = 48000;
    const auto out = Renderer(*probe).render(job);
    const ProbeRecord r = readProbe(*probe);
    ASSERT_EQ(r.blocks.size(), 6u);
    const uint32_t flags = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                           ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
    for (size_t k = 0; k < r.blocks.size(); ++k) {
        SCOPED_TRACE(k);
        const ProbeBlock& b = r.blocks[k];
        const int64_t position = 48000 + 512 * static_cast<int64_t>(k);
        const double music = position / 48000.0 * 90.0 / 60.0;
        EXPECT_EQ(b.hasContext, 1);
        EXPECT_EQ(b.state & flags, flags);
        EXPECT_EQ(b.projectSamples, position);
        EXPECT_NEAR(b.projectMusic, music, 1e-12);
        EXPECT_NEAR(b.bar, std::floor(music / 3.0) * 3.0, 1e-12);
        EXPECT_DOUBLE_EQ(b.tempo, 90);
        EXPECT_DOUBLE_EQ(b.rate, 48000);
        EXPECT_EQ(b.num, 3);
        EXPECT_EQ(b.den, 4);
    }
    // The probe's Aux output is the project position of every sample.
    ASSERT_EQ(out.size(), 3u);
    // Exact comparison is possible because whole numbers of this size fit into a float without
    // rounding. A step of 97 shares no factor with 512, so the samples checked lie at different
    // places within their blocks.
    for (size_t i = 0; i < out[2].size(); i += 97)
        ASSERT_EQ(out[2][i], static_cast<float>(48000 + i)) << i;
}

TEST(HostRenderer, HoldsTheStoppedTransportInPlace)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    job.settings.lengthSamples = 2048;
    job.settings.transport.playing = false;
    job.settings.transport.positionSamples = 1000;
    Renderer(*probe).render(job);
    const ProbeRecord r = readProbe(*probe);
    ASSERT_EQ(r.blocks.size(), 4u);
    for (const ProbeBlock& b : r.blocks) {
        EXPECT_EQ(b.state & ProcessContext::kPlaying, 0u);
        EXPECT_EQ(b.projectSamples, 1000);
    }
}

TEST(HostRenderer, FeedsInputsAndSilenceAndCollectsAllOutputs)
{
    ScopedInstance probe(kProbe);
    RenderJob job;
    job.settings.lengthSamples = 1500;
    std::vector<float> ramp(1500), shortSide(700);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1500.f;
    for (size_t i = 0; i < shortSide.size(); ++i)
        shortSide[i] = 0.5f;
    // The inputs are numbered through the buses, so the sidechain comes third. An empty vector
    // stands for silence, and one that is too short is continued with silence: sample 700 lies in
    // the middle of the second block, where the rest of the block must not keep old samples.
    job.inputs = {ramp, {}, shortSide}; // Input 1, Input 2 (silent), Sidechain 1 (ends at 700)
    probe->setParamNormalized(kGain, probe->plainToNormalized(kGain, -6.0));
    const auto out = Renderer(*probe).render(job);
    ASSERT_EQ(out.size(), 3u);
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    for (size_t i = 0; i < 1500; ++i) {
        ASSERT_FLOAT_EQ(out[0][i], ramp[i] * gain) << i;
        // Output 2 is Input 2 plus the sidechain, without the gain: 0 + 0.5 up to sample 699, then
        // 0.
        ASSERT_EQ(out[1][i], i < 700 ? 0.5f : 0.f) << i;
    }

    job.inputs.push_back({});
    EXPECT_THROW(Renderer(*probe).render(job), Error) << "4 inputs for 3 input channels";
}

// Two probes as one graph: the first one's outputs feed the second one's inputs in the same
// block (two routes into one channel add up); an input no route feeds keeps what it was given.
TEST(HostPatch, RoutesOutputsIntoLaterInputsInTheSameBlock)
{
    // Instances are processed in the order in which they were added. That is why a route may lead
    // only to a later one: its input is then filled before it runs, within the same block.
    ScopedInstance first(kProbe), second(kProbe);
    first->setParamNormalized(kGain, first->plainToNormalized(kGain, -6.0));
    Patch patch;
    ASSERT_EQ(patch.add(*first), 0u);
    ASSERT_EQ(patch.add(*second), 1u);
    patch.route(0, 0, 1, 0); // first's Output 1 into second's Input 1
    patch.route(0, 0, 1, 1); // and with first's Output 2 into second's Input 2
    patch.route(0, 1, 1, 1);
    EXPECT_THROW(patch.route(1, 0, 0, 0), Error) << "a later instance into an earlier one";
    EXPECT_THROW(patch.route(0, 0, 2, 0), Error) << "an instance not added";
    for (int i = 0; i < 256; ++i) {
        first->inputChannel(0)[i] = static_cast<float>(i) / 256.f;
        first->inputChannel(1)[i] = 0.25f;
    }
    // Clears the sidechain of the first probe, which would otherwise be added to its Output 2 and
    // change the 0.25 expected there.
    std::fill(first->inputChannel(2), first->inputChannel(2) + 256, 0.f);
    std::fill(second->inputChannel(2), second->inputChannel(2) + 256, 0.125f); // unrouted sidechain
    ASSERT_EQ(patch.process(256), Steinberg::kResultOk);
    const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    for (int i = 0; i < 256; ++i) {
        const float firstOut = static_cast<float>(i) / 256.f * gain;
        ASSERT_EQ(first->outputChannel(0)[i], firstOut) << i;
        ASSERT_EQ(second->outputChannel(0)[i], firstOut) << i; // second's gain 0 dB
        // The comparison is exact, so the sum is written in the order in which it arises: the two
        // routes first, then the sidechain inside the second probe. Rounding makes the result of
        // float additions depend on their order.
        ASSERT_EQ(second->outputChannel(1)[i], (firstOut + 0.25f) + 0.125f) << i;
    }
    // More frames than the instances were set up for are refused instead of running past the end
    // of their buffers.
    EXPECT_THROW(patch.process(100000), Error);
}

TEST(HostRenderer, AllocatesNothingPerBlock)
{
    // A render may allocate for its set-up and its result, so no fixed number is demanded. Instead
    // 10 and 200 blocks are compared: one allocation per block would make a difference of 190.
    // Each length gets a probe of its own, so both include the same set-up.
    const auto allocationsFor = [](int64_t length) {
        ScopedInstance probe(kProbe);
        RenderJob job;
        job.settings.lengthSamples = length;
        // The last note lies at 19 * 40 = 760, within the second block, so both lengths contain
        // the same events and differ only in the number of blocks.
        for (int i = 0; i < 20; ++i)
            job.events.push_back(TimedEvent::noteOn(i * 40, 0, 60 + i, 1.f));
        job.events.push_back(TimedEvent::sysEx(5, {0xF0, 0x01, 0xF7}));
        job.parameterChanges = {{kGain, 3, 0.2}, {kGain, 9, 0.3}};
        job.inputs = {std::vector<float>(static_cast<size_t>(length), 0.1f)};
        Renderer renderer(*probe);
        AllocationCounter counter;
        renderer.render(job);
        return counter.count();
    };
    EXPECT_EQ(allocationsFor(10 * 512), allocationsFor(200 * 512));
}

TEST(HostRenderer, PreparesTheInstanceForItsSettings)
{
    auto module = Module::load(kProbe);
    auto lifecycle = reinterpret_cast<const char* (*)()>(module->symbol("TLProbeLifecycle"));
    auto reset = reinterpret_cast<void (*)()>(module->symbol("TLProbeResetLifecycle"));
    Instance probe(module, 0);
    RenderJob job;
    job.settings.sampleRate = 44100;
    job.settings.blockSize = 100;
    job.settings.lengthSamples = 250;
    // The instance was built, and its buses activated, before this point; the record that follows
    // shows what render itself does.
    reset();
    Renderer(probe).render(job);
    EXPECT_EQ(std::string(lifecycle()), "setupProcessing(offline,32,100,44100);setActive(1);setProcessing(1);process");
    EXPECT_TRUE(probe.isProcessing());
    reset();
    Renderer(probe).render(job);
    EXPECT_EQ(std::string(lifecycle()), "") << "same settings: no new setup; processing goes on";
    const ProbeRecord r = readProbe(probe);
    // 250 samples in blocks of 100 make blocks of 100, 100 and 50, and the probe keeps those of
    // both renders. Index 2 is thus the short last block of the first render and index 3 the first
    // block of the second.
    ASSERT_EQ(r.blocks.size(), 6u);
    EXPECT_EQ(r.blocks[2].numSamples, 50);
    EXPECT_EQ(r.blocks[3].projectSamples, 0) << "each render starts at its own transport position";

    job.settings.lengthSamples = 1000;
    int calls = 0;
    // The callback is asked as the render goes along, and `false` calls it off with an Error. It
    // answers `true` twice and `false` the third time; the count of 3 shows that it is not asked
    // again, though 1000 samples would make 10 blocks.
    EXPECT_THROW(Renderer(probe).render(job, [&](int64_t, int64_t) { return ++calls < 3; }), Error);
    EXPECT_EQ(calls, 3);
}

// ======================================================================================
// Files
// ======================================================================================

TEST(HostMidiFile, PlacesEventsByTheFileTempoMap)
{
    TempDir dir;
    const std::string path = dir / "song.mid";
    const int ppqn = 96;
    writeMidiFile(path, ppqn,
                  {
                      {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},   // 500000 us per quarter (120 BPM)
                      {96, {0x92, 60, 100}},                       // note on, channel 3
                      {100, {0xB0, 1, 64}},                        // CC 1
                      {192, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}, // 1000000 us per quarter (60 BPM)
                      {200, {0x82, 60, 64}},                       // note off with velocity
                      {288, {0x90, 62, 0}},                        // note on with velocity 0
                      {300, {0xF0, 0x7D, 0x01, 0x02, 0xF7}},       // SysEx
                      {333, {0xE0, 0x00, 0x40}},                   // pitch bend centre
                      {400, {0xD5, 99}},                           // channel pressure
                  });

    // Independent of libsmf: seconds from the two tempo segments.
    const double rate = 44100;
    // The tempo changes at pulse 192, after two quarters of 0.5 s, so 1 s has passed there. Pulse
    // 200 is 8 / 96 of a slower quarter later: 1.08333 s, or sample 47775 at 44.1 kHz. With a
    // single tempo for the whole file the later events would land too early.
    const auto samplesAt = [&](int pulses) {
        const double seconds = pulses <= 192 ? pulses / double(ppqn) * 0.5 : 1.0 + (pulses - 192) / double(ppqn) * 1.0;
        return std::llround(seconds * rate);
    };

    const std::vector<TimedEvent> events = readMidiFile(path, rate);
    // The file has nine events; the two tempo changes shape the positions but are not handed over
    // themselves.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].type, TimedEvent::Type::NoteOn);
    EXPECT_EQ(events[0].position, samplesAt(96));
    EXPECT_EQ(events[0].channel, 2);
    EXPECT_EQ(events[0].pitch, 60);
    EXPECT_FLOAT_EQ(events[0].velocity, 100 / 127.f);
    EXPECT_EQ(events[1].type, TimedEvent::Type::ControlChange);
    EXPECT_EQ(events[1].position, samplesAt(100));
    EXPECT_EQ(events[1].controller, 1);
    EXPECT_DOUBLE_EQ(events[1].value, 64 / 127.0);
    EXPECT_EQ(events[2].type, TimedEvent::Type::NoteOff);
    EXPECT_EQ(events[2].position, samplesAt(200));
    EXPECT_FLOAT_EQ(events[2].velocity, 64 / 127.f);
    // A note-on with velocity 0 means a note-off in MIDI and has to arrive as one, or the note
    // would stay held.
    EXPECT_EQ(events[3].type, TimedEvent::Type::NoteOff);
    EXPECT_EQ(events[3].position, samplesAt(288));
    EXPECT_EQ(events[3].pitch, 62);
    EXPECT_EQ(events[4].type, TimedEvent::Type::SysEx);
    EXPECT_EQ(events[4].position, samplesAt(300));
    EXPECT_EQ(events[4].data, (std::vector<uint8_t> {0xF0, 0x7D, 0x01, 0x02, 0xF7}));
    EXPECT_EQ(events[5].type, TimedEvent::Type::PitchBend);
    EXPECT_EQ(events[5].position, samplesAt(333));
    // The two data bytes hold 7 bits each, the low one first: 0x00 and 0x40 give 64 * 128 = 8192.
    // The full range ends at 16383, so the centre lies slightly above 0.5.
    EXPECT_DOUBLE_EQ(events[5].value, 8192 / 16383.0);
    EXPECT_EQ(events[6].type, TimedEvent::Type::ChannelPressure);
    EXPECT_EQ(events[6].channel, 5);
    EXPECT_DOUBLE_EQ(events[6].value, 99 / 127.0);
    EXPECT_EQ(samplesAt(288), 88200) << "the independent reckoning: 1 s + 1 s";
}

TEST(HostMidiFile, NamesAnUnreadableFile)
{
    TempDir dir;
    const std::string junk = dir / "junk.mid";
    std::ofstream(junk) << "this is no MIDI file";
    for (const std::string& path : {junk, dir / "missing.mid"}) {
        try {
            readMidiFile(path, 48000);
            FAIL() << path << " was read";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("cannot read MIDI file " + path, 0), 0u) << what;
            // The message has to stay on one line, because tlhost is expected to report a failure
            // in a single line on stderr.
            EXPECT_EQ(what.find('\n'), std::string::npos);
        }
    }
}

TEST(HostWavFile, RoundTripsFloatSamples)
{
    TempDir dir;
    const std::string path = dir / "out.wav";
    std::vector<std::vector<float>> channels(3, std::vector<float>(10000));
    for (size_t i = 0; i < 10000; ++i) {
        channels[0][i] = std::sin(static_cast<float>(i) * 0.01f);
        channels[1][i] = -2.5f + static_cast<float>(i) * 1e-4f; // beyond ±1: float WAV keeps it
        channels[2][i] = i % 2 ? 1e-7f : -1.f;
    }
    writeWav(path, channels, 44100);
    EXPECT_EQ(dir.entries(), (std::vector<std::string> {"out.wav"}));

    SF_INFO info;
    const auto back = readWav(path, info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.frames, 10000);
    // Exact equality holds because floats are stored as floats: neither the tiny 1e-7 nor the
    // values below -1 are rounded or clipped, as they would be in a file of 16-bit samples.
    EXPECT_EQ(back, channels);
}

TEST(HostWavFile, LeavesNothingBehindOnFailure)
{
    TempDir dir;
    // Channels of different lengths cannot be interleaved into frames. Like the empty list after
    // them they are refused, and no file appears.
    const std::vector<std::vector<float>> ragged {std::vector<float>(10), std::vector<float>(11)};
    EXPECT_THROW(writeWav(dir / "bad.wav", ragged, 48000), Error);
    EXPECT_THROW(writeWav(dir / "none.wav", {}, 48000), Error);
    EXPECT_TRUE(dir.entries().empty());
    try {
        writeWav(dir / "missing/x.wav", {std::vector<float>(4)}, 48000);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "missing/x.wav"), std::string::npos) << e.what();
    }
}

TEST(HostPlot, WritesAPngWithOnePanelPerChannel)
{
    TempDir dir;
    const std::string path = dir / "plot.png";
    std::vector<std::vector<float>> channels(2, std::vector<float>(48000));
    for (size_t i = 0; i < 48000; ++i) {
        channels[0][i] = std::sin(static_cast<float>(i) * 0.001f);
        // The second channel jumps to 5, well outside the usual range of audio, which the plot has
        // to cope with.
        channels[1][i] = i < 24000 ? 0.f : 5.f;
    }
    PlotOptions options;
    options.title = "test";
    writePlot(path, channels, {"Output 1", "Output 2"}, 48000, options);
    EXPECT_EQ(dir.entries(), (std::vector<std::string> {"plot.png"}));
    // Loading the file through cairo shows that it is a complete image and not just a file with
    // the right name. The height must leave more than 200 pixels for each of the two panels.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 1200);
    EXPECT_GT(cairo_image_surface_get_height(png), 2 * 200);
    cairo_surface_destroy(png);
    EXPECT_THROW(writePlot(dir / "empty.png", {}, {}, 48000), Error);
    EXPECT_EQ(dir.entries().size(), 1u);
}

// ======================================================================================
// The tlhost command
// ======================================================================================

TEST(HostTlhost, BadBundleExitsTwoNamingIt)
{
    TempDir dir;
    // The path lies next to the temporary folder and not in it, so it cannot exist by way of the
    // test, and the folder stays empty for expectFailure.
    const std::string bundle = dir.path() + "-missing/Nothing.vst3";
    expectFailure(runTlhost({"render", bundle, "0", "--out", dir / "out.wav"}), bundle, dir);
    expectFailure(runTlhost({"list", bundle}), bundle, dir);
    expectFailure(runTlhost({"info", bundle, "0"}), bundle, dir);
}

TEST(HostTlhost, UsageErrorsExitTwo)
{
    TempDir dir;
    const std::string out = dir / "out.wav";
    expectFailure(runTlhost({}), "no command", dir);
    expectFailure(runTlhost({"play", kProbe}), "unknown command", dir);
    expectFailure(runTlhost({"render", kProbe, "0"}), "--out", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--out", out, "--seconds", "soon"}), "--seconds", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--out", out, "--block", "0"}), "--block", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--out", out, "--loud"}), "--loud", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--out", out, "--set", "Gain"}), "NAME=VALUE", dir);
    expectFailure(runTlhost({"list"}), "BUNDLE", dir);
    // Help that was asked for is a success: it goes to stdout with status 0, unlike the usage
    // errors above.
    const RunResult help = runTlhost({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tlhost render BUNDLE CLASS"), std::string::npos);
}

TEST(HostTlhost, UnknownClassParameterValueOrMidiExitTwo)
{
    TempDir dir;
    // A second folder for the input files, because the first one must remain empty for
    // expectFailure to pass.
    TempDir inputs;
    const std::string out = dir / "out.wav";
    const std::string junk = inputs / "junk.mid";
    std::ofstream(junk) << "junk";
    expectFailure(runTlhost({"render", kProbe, "TL Nothing", "--out", out}), "TL Nothing", dir);
    expectFailure(runTlhost({"render", kProbe, "7", "--out", out}), "unknown class 7", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--set", "Volume=3", "--out", out}), "unknown parameter \"Volume\"",
                  dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--set", "Gain=loud", "--out", out}), "unreadable value \"loud\"",
                  dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--midi", junk, "--out", out}), junk, dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--midi", inputs / "missing.mid", "--out", out}),
                  inputs / "missing.mid", dir);
    expectFailure(runTlhost({"render", kProbe, "0", "--out", dir / "no/such/dir/out.wav"}), "no/such/dir/out.wav", dir);
}

TEST(HostTlhost, ListsAndDescribesClasses)
{
    const RunResult list = runTlhost({"list", kProbe});
    EXPECT_EQ(list.status, 0) << list.err;
    // One line per class with index, name, subcategories and id, separated by tabs. The controller
    // has no subcategories; its field stays there as two tabs in a row, so that scripts can count
    // the columns.
    EXPECT_EQ(list.out, "0\tTL Probe\tFx\t544C50524F4245000000000000000001\n"
                        "1\tTL Probe Controller\t\t544C50524F4245000000000000000002\n"
                        "2\tTL Probe\tInstrument\t544C50524F4245000000000000000003\n");
    EXPECT_TRUE(list.err.empty());

    const RunResult info = runTlhost({"info", kProbe, "TL Probe"});
    EXPECT_EQ(info.status, 0) << info.err;
    // The flags of a parameter are given twice, as a number and as words: 0x00000009 is 1 for
    // "automate" plus 8 for "list". The default of 0.833333 is the 60 / 72 of the gain. Searching
    // for each line, instead of comparing the whole text, leaves room for further lines.
    for (const char* line : {"class\t0\tTL Probe\tFx\t544C50524F4245000000000000000001\t1.0.0\tVST 3.7.2\n",
                             "bus\tin\taudio\t0\tInput\t2\n", "bus\tin\taudio\t1\tSidechain\t1\n",
                             "bus\tout\taudio\t0\tOutput\t2\n", "bus\tout\taudio\t1\tAux\t1\n",
                             "bus\tin\tevent\t0\tMIDI in\t16\n",
                             "param\t0\tGain\tdB\t0\t0.833333\t0x00000001\tautomate\n",
                             "param\t1\tMode\t\t2\t0.000000\t0x00000009\tautomate,list\n",
                             "param\t4\tBend\t\t0\t0.500000\t0x00000010\thidden\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line;
}

TEST(HostTlhost, RendersWavAndPlot)
{
    TempDir dir;
    TempDir inputs;
    const std::string midi = inputs / "notes.mid";
    writeMidiFile(midi, 96, {{0, {0x90, 60, 127}}, {48, {0x80, 60, 0}}});
    const std::string wav = dir / "probe.wav";
    const std::string png = dir / "probe.png";
    const RunResult r = runTlhost({"render", kProbe, "TL Probe", "--set", "Gain=-6", "--set", "Mode=Beta", "--midi",
                                   midi, "--seconds", "0.5", "--rate", "44100", "--block", "300", "--tempo", "100",
                                   "--out", wav, "--plot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << "no progress bar without a terminal: " << r.err;
    EXPECT_NE(r.out.find(wav), std::string::npos);
    EXPECT_NE(r.out.find(png), std::string::npos);
    EXPECT_EQ(dir.entries().size(), 2u);

    SF_INFO info;
    const auto channels = readWav(wav, info);
    EXPECT_EQ(info.samplerate, 44100);
    ASSERT_EQ(info.channels, 3);
    // 0.5 s at 44100 Hz. In blocks of 300 this makes 73 full ones and a last one of 150, so the
    // length must not be rounded up to whole blocks.
    EXPECT_EQ(info.frames, 22050);
    // The step is one more than the block size, so each check falls one sample later in its block:
    // 301 is offset 1 of block 1, 602 offset 2 of block 2.
    for (size_t i = 0; i < 22050; i += 301)
        EXPECT_EQ(channels[2][i], static_cast<float>(i)) << "the transport plays from 0";
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
}

// ======================================================================================
// The Tidelock bundle (skipped until it is built)
// ======================================================================================

class HostTidelock : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the body of the test from running, so the tests themselves need not
    // ask whether the bundle is there.
    void SetUp() override
    {
        if (!tidelockBuilt())
            GTEST_SKIP() << "no Tidelock bundle at " << kTidelock;
    }
};

TEST_F(HostTidelock, OffersDCFirst)
{
    auto module = Module::load(kTidelock);
    ASSERT_FALSE(module->classes().empty());
    // A reference into the module's own list, so `module` has to outlive it.
    const ClassRecord& dc = module->classes()[0];
    EXPECT_EQ(dc.name, "TL DC");
    EXPECT_EQ(dc.category, "Audio Module Class");
    EXPECT_EQ(dc.subCategories, "Fx");
    // Hosts store this id in their projects and find the plug-in again by it, so a changed id
    // would leave those projects without their plug-in.
    EXPECT_EQ(dc.cidString(), "2AF8A2FAD18242C38E370945C930E49C");
    EXPECT_EQ(dc.version, "2.7.2");
    EXPECT_EQ(dc.sdkVersion, "VST 3.6.6");
    EXPECT_EQ(module->factoryInfo().flags, 16);

    const RunResult list = runTlhost({"list", kTidelock});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.rfind("0\tTL DC\tFx\t2AF8A2FAD18242C38E370945C930E49C\n", 0), 0u) << list.out;
}

TEST_F(HostTidelock, DCHasItsBusesAndParameters)
{
    ScopedInstance dc(kTidelock, "TL DC");
    const auto in = dc->buses(kAudio, kInput);
    const auto out = dc->buses(kAudio, kOutput);
    const auto events = dc->buses(kEvent, kInput);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].name, "Input");
    EXPECT_EQ(in[0].channelCount, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "Output");
    EXPECT_EQ(out[0].channelCount, 2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "MIDI in");
    EXPECT_EQ(events[0].channelCount, 16);

    const auto params = dc->parameters();
    // 13 parameters of its own, then 130 for MIDI controllers: pitch bend, aftertouch and the 128
    // control changes. Their ids start at 10000, so CC n has the id 10002 + n, and CC 7 is
    // expected at 10009 below.
    ASSERT_EQ(params.size(), 13u + 130u);
    for (ParamID id = 0; id < 13; ++id)
        EXPECT_EQ(params[id].id, id);
    for (ParamID n = 0; n < 130; ++n) {
        SCOPED_TRACE(n);
        const ParameterRecord& p = params[13 + n];
        EXPECT_EQ(p.id, 10000 + n);
        EXPECT_EQ(p.title, n == 0 ? "Pitch Bend" : n == 1 ? "Aftertouch" : "CC" + std::to_string(n - 2));
        EXPECT_DOUBLE_EQ(p.defaultNormalized, n < 2 ? 0.5 : 0.0);
    }

    ParamID id = 0;
    EXPECT_TRUE(dc->midiControllerAssignment(0, 5, 7, id));
    EXPECT_EQ(id, 10009u);
    EXPECT_TRUE(dc->midiControllerAssignment(0, 0, kPitchBend, id));
    EXPECT_EQ(id, 10000u);
    EXPECT_TRUE(dc->midiControllerAssignment(0, 0, kAfterTouch, id));
    EXPECT_EQ(id, 10001u);
    EXPECT_FALSE(dc->midiControllerAssignment(1, 0, 7, id));
}

TEST_F(HostTidelock, RenderRestoresAStateFileFirst)
{
    TempDir dir;
    TempDir inputs;
    const std::string state = inputs / "dc.state";
    {
        ScopedInstance dc(kTidelock, "TL DC");
        dc->setParamNormalized(0, 0.75);  // Output Positive L
        dc->setParamNormalized(5, 0.5);   // Output Positive R
        const StateResult saved = dc->getState();
        ASSERT_EQ(saved.result, kResultOk);
        // The stream is a temporary that closes the file at the end of this statement; tlhost,
        // started later, therefore finds all the bytes. They are written as getState gave them,
        // without a header around them.
        std::ofstream(state, std::ios::binary)
            .write(reinterpret_cast<const char*>(saved.data.data()), static_cast<std::streamsize>(saved.data.size()));
    }
    const std::string wav = dir / "dc.wav";
    // The --set value comes after the state and wins over it.
    const RunResult r = runTlhost({"render", kTidelock, "TL DC", "--state", state, "--set", "Output Positive R=0.25",
                                   "--seconds", "0.01", "--out", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info;
    const auto channels = readWav(wav, info);
    ASSERT_EQ(info.channels, 2);
    EXPECT_EQ(channels[0][100], 0.75f);
    EXPECT_EQ(channels[1][100], 0.25f);

    const std::string junk = inputs / "junk.state";
    std::ofstream(junk) << "not a state";
    // `dir` already holds dc.wav, so the failures need another folder that is still empty.
    TempDir empty;
    expectFailure(runTlhost({"render", kTidelock, "TL DC", "--state", junk, "--out", empty / "x.wav"}), "refused",
                  empty);
    expectFailure(runTlhost({"render", kTidelock, "TL DC", "--state", inputs / "missing.state", "--out",
                             empty / "x.wav"}),
                  inputs / "missing.state", empty);
}

// The number at the start of a parameter's display text (the value in its own units), or "".
std::string leadingNumber(const std::string& text)
{
    // strtod sets `end` behind the last character it could use, or to the start of the text if
    // there is no number. The length is then 0 and the result empty. A text such as "-6.0 dB"
    // gives "-6.0".
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return std::string(text.c_str(), static_cast<size_t>(end - text.c_str()));
}

TEST_F(HostTidelock, DCReadsPlainValuesInItsOwnUnits)
{
    ScopedInstance dc(kTidelock, 0);
    // Counts the parameters that were really tried. Without the check at the end the test would
    // also pass if no text began with a number.
    int numeric = 0;
    for (int32_t i = 0; i < 13; ++i) {
        const ParameterRecord p = dc->parameterInfo(i);
        SCOPED_TRACE(p.title);
        std::string text;
        ASSERT_EQ(dc->paramStringByValue(p.id, p.defaultNormalized, text), kResultOk);
        const std::string number = leadingNumber(text);
        if (number.empty())
            continue; // a value shown by name
        ++numeric;
        double normalized = -1;
        ASSERT_EQ(dc->paramValueByString(p.id, number, normalized), kResultOk) << number;
        std::string again;
        ASSERT_EQ(dc->paramStringByValue(p.id, normalized, again), kResultOk);
        // The texts are compared and not the normalized values: a text shows a rounded number, so
        // the value read back from it may differ slightly from the default.
        EXPECT_EQ(again, text) << "display text \"" << text << "\" read back from \"" << number << "\"";
    }
    EXPECT_GT(numeric, 0);
    double normalized = -1;
    EXPECT_NE(dc->paramValueByString(0, "no number here", normalized), kResultOk);
}

// Every stepped parameter of every class: the text shown for each of its values, typed back,
// selects that value again (value names, "Off" texts and numbers alike).
TEST_F(HostTidelock, SteppedParameterTextsReadBackAsThemselves)
{
    auto module = Module::load(kTidelock);
    int checked = 0;
    for (int32_t c = 0; c < static_cast<int32_t>(module->classes().size()); ++c) {
        // The constructor throws for a class that is not an audio module, so a controller class in
        // the bundle would make this test fail.
        Instance plugin(module, c);
        for (const ParameterRecord& p : plugin.parameters()) {
            // Leaves out continuous parameters, whose step count is 0 and would be a divisor
            // below, and the MIDI controllers from id 10000 on.
            if (p.stepCount <= 0 || p.id >= 10000)
                continue;
            // The end is included, because a step count of n means n + 1 values: with 2 steps k /
            // 2 gives 0, 0.5 and 1.
            for (int32_t k = 0; k <= p.stepCount; ++k) {
                SCOPED_TRACE(plugin.classInfo().name + " \"" + p.title + "\" step " + std::to_string(k));
                const double normalized = static_cast<double>(k) / p.stepCount;
                std::string text;
                ASSERT_EQ(plugin.paramStringByValue(p.id, normalized, text), kResultOk);
                double typed = -1;
                ASSERT_EQ(plugin.paramValueByString(p.id, text, typed), kResultOk) << text;
                std::string again;
                ASSERT_EQ(plugin.paramStringByValue(p.id, typed, again), kResultOk);
                EXPECT_EQ(again, text);
                EXPECT_NEAR(typed, normalized, 1e-6) << text;  // the plain value is worked out in single precision
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(HostTidelock, DCRendersFiniteSignals)
{
    ScopedInstance dc(kTidelock, "TL DC");
    RenderJob job;
    job.settings.lengthSamples = 48000;
    job.events = {TimedEvent::noteOn(1000, 0, 60, 1.f), TimedEvent::noteOff(30000, 0, 60)};
    const auto out = Renderer(*dc).render(job);
    ASSERT_EQ(out.size(), 2u);
    for (const auto& ch : out) {
        ASSERT_EQ(ch.size(), 48000u);
        // ASSERT and not EXPECT, so that a signal that has gone wrong is reported at its first bad
        // sample and not thousands of times.
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(HostTidelock, DCStateRoundTrips)
{
    ScopedInstance dc(kTidelock, "TL DC");
    const StateResult state = dc->getState();
    ASSERT_EQ(state.result, kResultOk);
    ASSERT_FALSE(state.data.empty());
    EXPECT_EQ(dc->setState(state.data), kResultOk);
    // Saving again after loading must give the same bytes, so that loading loses nothing that is
    // saved and the format holds nothing that changes from one save to the next.
    EXPECT_EQ(dc->getState().data, state.data);
}

TEST_F(HostTidelock, TlhostRendersDC)
{
    ScopedInstance dc(kTidelock, 0);
    std::vector<std::string> args {"render", kTidelock, "TL DC"};
    std::string title;
    // Looks for the first parameter whose default is shown as a number and passes that number to
    // --set. The titles and units need not be known here, and the command's path from text to
    // value is exercised with a text the plug-in itself has produced.
    for (int32_t i = 0; i < 13 && title.empty(); ++i) {
        const ParameterRecord p = dc->parameterInfo(i);
        std::string text;
        if (dc->paramStringByValue(p.id, p.defaultNormalized, text) == kResultOk && !leadingNumber(text).empty()) {
            title = p.title;
            args.insert(args.end(), {"--set", p.title + "=" + leadingNumber(text)});
        }
    }
    ASSERT_FALSE(title.empty()) << "no parameter shows a number";

    TempDir dir;
    const std::string wav = dir / "dc.wav";
    args.insert(args.end(), {"--seconds", "0.25", "--out", wav, "--plot", dir / "dc.png"});
    const RunResult r = runTlhost(args);
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info;
    readWav(wav, info);
    EXPECT_EQ(info.channels, 2);
    // 0.25 s without --rate: 12000 frames correspond to the default of 48000 Hz.
    EXPECT_EQ(info.frames, 12000);

    TempDir empty;
    expectFailure(runTlhost({"render", kTidelock, "TL DC", "--set", title + "=not a value", "--out", empty / "x.wav"}),
                  "unreadable value", empty);
}

} // namespace
