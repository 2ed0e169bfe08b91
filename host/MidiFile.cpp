/*
 * Reads a whole Standard MIDI File into memory, checks its chunk layout, lets libsmf parse the
 * bytes and turns the events it yields into TimedEvents. readMidiFile runs these steps in order
 * and throws Error at the first one that fails. SmfLogCapture is in force both while loading and
 * while walking the events, and supplies the reason when a load fails. The parsed file is held by
 * a unique_ptr, so it is deleted on return and on a throw alike.
 */
#include "host/MidiFile.h"

#include <glib.h> // before smf.h, which includes it inside extern "C"
#include <smf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "host/Error.h"

namespace TLHost {

namespace {

// Collects libsmf's diagnostics (it reports through GLib's log in the "libsmf" domain) so that
// a failure becomes one line of our own instead of GLib's output on stderr.
class SmfLogCapture {
public:
    // GLib keeps the this pointer, so the object must stay at one address while registered, hence
    // no copying. The two extra flags let messages marked fatal or recursive reach the handler
    // too.
    SmfLogCapture() {
        m_id = g_log_set_handler(
            "libsmf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            &SmfLogCapture::handle, this);
    }
    ~SmfLogCapture() { g_log_remove_handler("libsmf", m_id); }
    SmfLogCapture(const SmfLogCapture&) = delete;
    SmfLogCapture& operator=(const SmfLogCapture&) = delete;

    // The first error libsmf reported, without its "SMF error: " prefix.
    const std::string& firstError() const { return m_first; }

private:
    static void handle(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
        auto* capture = static_cast<SmfLogCapture*>(self);
        // Messages below warning level are swallowed, and once m_first is filled later ones are
        // dropped.
        if (!message || !capture->m_first.empty() ||
            !(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR | G_LOG_LEVEL_WARNING)))
            return;
        std::string text = message;
        const std::string prefix = "SMF error: ";
        if (text.compare(0, prefix.size(), prefix) == 0)
            text.erase(0, prefix.size());
        // "SMF error: Bad track.\n" is stored as "Bad track", ready to end a longer message.
        while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
            text.pop_back();
        capture->m_first = text;
    }

    guint m_id = 0;
    std::string m_first;
};

uint32_t bigEndian32(const std::vector<unsigned char>& b, size_t at) {
    // The caller must ensure that four bytes exist from at. Widening before the shift keeps a top
    // byte of 0x80 or more out of the sign bit. Bytes 00 00 01 02 give 258.
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

// The chunk structure libsmf relies on: an "MThd" header and chunks that fit the file, at least
// one of them "MTrk". Checked here first because libsmf leaks its object when it fails early.
std::string chunkProblem(const std::vector<unsigned char>& b) {
    // 14 is the 8-byte chunk head plus 6 bytes of header data. The size test comes first so that
    // memcmp has bytes to read.
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0)
        return "no MThd header, not a Standard MIDI File";
    size_t at = 0;
    int tracks = 0;
    while (at + 8 <= b.size()) {
        const uint32_t length = bigEndian32(b, at + 4);
        // The loop condition guarantees at + 8 <= size, so this subtraction cannot wrap below
        // zero.
        if (length > b.size() - at - 8)
            return "a chunk runs past the end of the file";
        if (at == 0 && length < 6)
            return "the MThd header is too short";
        if (std::memcmp(b.data() + at, "MTrk", 4) == 0)
            ++tracks;
        // Chunks of other types are stepped over. A header of length 6 puts the next chunk at 14;
        // fewer than 8 bytes left at the end are ignored.
        at += 8 + length;
    }
    return tracks > 0 ? std::string() : "no MTrk track chunk";
}

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

} // namespace

std::vector<TimedEvent> readMidiFile(const std::string& path, double sampleRate) {
    // Written as a negation so that NaN is refused as well.
    if (!(sampleRate > 0))
        throw Error("cannot read MIDI file " + path + ": the sample rate must be positive");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Error("cannot read MIDI file " + path + ": " + std::strerror(errno));
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw Error("cannot read MIDI file " + path + ": " + std::strerror(errno));
    const std::string problem = chunkProblem(bytes);
    if (!problem.empty())
        throw Error("cannot read MIDI file " + path + ": " + problem);

    // Declared outside the block because it must outlive the first capture, whose text is needed
    // only for the load.
    std::unique_ptr<smf_t, SmfDeleter> smf;
    {
        SmfLogCapture capture;
        smf.reset(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
        if (!smf)
            throw Error("cannot read MIDI file " + path +
                        (capture.firstError().empty() ? std::string() : ": " + capture.firstError()));
    }

    std::vector<TimedEvent> events;
    SmfLogCapture capture;
    smf_rewind(smf.get());
    while (smf_event_t* ev = smf_get_next_event(smf.get())) {
        // Tempo changes are already worked into time_seconds, so meta events can go. The length
        // test protects the read of b[0].
        if (smf_event_is_metadata(ev) || ev->midi_buffer_length < 1)
            continue;
        const unsigned char* b = ev->midi_buffer;
        const int length = ev->midi_buffer_length;
        TimedEvent e;
        // 0.5 s at 48000 Hz gives position 24000.
        e.position = std::llround(ev->time_seconds * sampleRate);
        // Handled before the status byte is split, since the low half of F0 is not a channel. The
        // bytes are copied because the buffer belongs to smf.
        if (smf_event_is_sysex(ev)) {
            e.type = TimedEvent::Type::SysEx;
            e.data.assign(b, b + length);
            events.push_back(std::move(e));
            continue;
        }
        // 0x93 splits into status 0x90 and channel 3, counted from 0.
        const int status = b[0] & 0xF0;
        e.channel = static_cast<int16_t>(b[0] & 0x0F);
        // A data byte the message lacks counts as 0, and the mask keeps the rest within 0..127.
        const int data1 = length > 1 ? (b[1] & 0x7F) : 0;
        const int data2 = length > 2 ? (b[2] & 0x7F) : 0;
        switch (status) {
        case 0x90:
            e.type = data2 > 0 ? TimedEvent::Type::NoteOn : TimedEvent::Type::NoteOff;
            e.pitch = static_cast<int16_t>(data1);
            e.velocity = static_cast<float>(data2) / 127.f;
            break;
        case 0x80:
            e.type = TimedEvent::Type::NoteOff;
            e.pitch = static_cast<int16_t>(data1);
            e.velocity = static_cast<float>(data2) / 127.f;
            break;
        case 0xA0:
            e.type = TimedEvent::Type::PolyPressure;
            e.pitch = static_cast<int16_t>(data1);
            e.value = data2 / 127.0;
            break;
        case 0xB0:
            e.type = TimedEvent::Type::ControlChange;
            e.controller = static_cast<int16_t>(data1);
            e.value = data2 / 127.0;
            break;
        case 0xD0:
            e.type = TimedEvent::Type::ChannelPressure;
            e.value = data1 / 127.0;
            break;
        case 0xE0:
            e.type = TimedEvent::Type::PitchBend;
            // data1 holds the low seven bits. The centre, data1 0 and data2 64, gives 8192 /
            // 16383, just above 0.5; both at 127 give 1.0.
            e.value = ((data2 << 7) | data1) / 16383.0;
            break;
        // This continues the while loop, so the event is not stored; program changes end here.
        default: continue;
        }
        events.push_back(std::move(e));
    }
    return events;
}

} // namespace TLHost
