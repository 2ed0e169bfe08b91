#pragma once
// What the Halvard and Corvel controllers share: the MIDI-out engine (forwarding with channel
// filter, channelise and voice allocation, MIDI clock with swing and song position, "Send", the
// virtual destination's packets), the eight serial MIDI-out streams, the gate groups with their
// triggers and accents, and the block slicing at MIDI items, clock ticks and trigger ends. Each
// controller renders a slice with its own RenderPlayback.
#include "plugins/ExpanderController/ExpanderControllerLayout.h"
#include "plugins/ExpanderController/MidiPacketSource.h"
#include "plugins/expander/ControllerMidi.h"
#include "plugins/expander/GateGroups.h"
#include "plugins/expander/MidiClock.h"
#include "plugins/expander/MidiForwarder.h"
#include "plugins/expander/MidiOutStreams.h"
#include "runtime/au/ParameterIndex.h"
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/state/ChunkId.h"

#include <memory>
#include <vector>

namespace QndlTidelockExpanderController {

using QN::ParameterIndex;

class QndlTidelockExpanderController : public QndlTidelockBase {
public:
    static constexpr uint32_t kResetProperty = 64094; // write, 1 byte: all sound off on every channel
    static constexpr uint32_t kDestinationChunk = ChunkId("midd");
    static constexpr int kInputChannels = 8; // four stereo input buses
    static constexpr int kOutputChannels = 2;
    // Most packets of the virtual destination taken in one block: as many as it holds.
    static constexpr int kMaxPacketsPerBlock = 4096;

    // layout and table live as long as the module. The derived constructor runs initialize().
    QndlTidelockExpanderController(const ExpanderControllerLayout& layout, bool instrument, int oscPortOffsetIndex,
                                   long parameterCount, const QndlParamInfo* table);
    ~QndlTidelockExpanderController() override;

    // Buses: "MIDI in" (16 channels), stereo "Input1" .. "Input4" (auxiliary for the
    // instrument), stereo "Output".
    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    // Clears the engine, the streams and the gate groups, runs ResetController, makes the
    // virtual destination (once), then the base's initialize().
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void DoPrecomps(uint32_t frames) override;
    void ProcessMessagesAndRender(const float** ins, float** outs, uint32_t frames) override;
    void HandleAsynchronousMessageQueueItem(const QN::MessageQueueItem* item) override;

    // One MIDI or SysEx item: the settings refresh, the forwarding, the gate groups, then the
    // controller's own handling. Audio thread.
    void HandleMessageQueueItemPlayback(const QN::MessageQueueItem* item);
    // Every packet waiting at the virtual destination, to stream 0. Audio thread.
    void ProcessExternalMIDI();

    // For tests: a packet source in place of the virtual destination. Before processing starts.
    void SetPacketSource(std::unique_ptr<MidiPacketSource> source);
    const QndlTidelockExpander::MidiOutStreams& Streams() const { return m_streams; }
    const QndlTidelockExpander::MidiClock& Clock() const { return m_clock; }
    const QndlTidelockExpander::MidiForwarder& Forwarder() const { return m_forwarder; }
    const QndlTidelockExpander::GateGroups& Groups() const { return m_groups; }
    const MidiPacketSource* PacketSource() const { return m_packets.get(); }

    // The parameters ShowsOffAtZero names carry the "shows Off" flag and read "Off" at 0.
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;

protected:
    // Whether the controller's table parameter id shows "Off" at the value 0.
    virtual bool ShowsOffAtZero(int id) const = 0;
    // One slice of frames samples with the settings of DoPrecomps: every input and output
    // pointer advances by frames, and frames becomes 0. Audio thread.
    virtual void RenderPlayback(const float** ins, float** outs, uint32_t& frames) = 0;
    // The controller's part of the settings refresh (block start and before every MIDI item).
    virtual void RefreshControllerSettings() {}
    // The controller's own handling of a short message, after the forwarding and gate groups.
    virtual void HandleControllerMidi(const QndlTidelockExpander::ControllerMidi&) {}
    // The controller's per-slice values, after the engine's.
    virtual void PrecomputeSlice(uint32_t) {}
    // Clears the controller's own state; part of initialize().
    virtual void ResetController() {}

    const ExpanderControllerLayout& Layout() const { return m_layout; }
    float SampleRate() const;
    // "Test Signal" of the current slice.
    int TestSignal() const { return m_testSignal; }
    int ReadIndex(int id, int lowest, int highest) const { return ParameterIndex(GetParameter(id), lowest, highest); }

    // Audio thread: the controller's RenderPlayback writes the serial bits with
    // m_streams.WriteSample and ORs m_groups.Bits into its bytes.
    QndlTidelockExpander::MidiOutStreams m_streams;
    QndlTidelockExpander::GateGroups m_groups;

private:
    // The settings read at every block start and before every MIDI item; read again only after
    // a parameter or the sample rate moved.
    void GetChannelsAndRanges();
    // The per-slice parameter values, read again only after a parameter moved.
    void ReadSliceSettings();
    void ConfigureStreams();
    // A tick due at or before position (samples into the block) goes out.
    void SendDueTick(uint32_t position);
    // At the start of a span: a tick due there goes out; returns the span's length, cut at the
    // next tick and the first trigger end.
    uint32_t BeginSpan(uint32_t position, uint32_t length);
    // Property 64094: all sound off on each channel 0..15, forwarded and handled as MIDI.
    void ResetAllChannels();

    const ExpanderControllerLayout& m_layout;
    // Audio thread.
    QndlTidelockExpander::MidiClock m_clock;
    QndlTidelockExpander::MidiForwarder m_forwarder;
    QndlTidelockExpander::ClockSettings m_clockSettings; // of the last block start, delays of this block
    QndlTidelockExpander::ClockSettings m_sliceClock;    // as last read
    bool m_clockSettingsRead = false;                    // m_clockSettings holds read values
    bool m_channelsRead = false;
    uint32_t m_channelsGeneration = 0;
    float m_channelsRate = 0.0f;
    bool m_sliceRead = false;
    uint32_t m_sliceGeneration = 0;
    uint8_t m_sendBytes[3] = {}; // "Byte 1" .. "Byte 3"
    int m_sendCount = 1;         // "Bytes"
    bool m_send = false;         // "Send"
    int m_testSignal = 0;
    int m_polyphony = 0;
    int m_firstGate = 0;
    bool m_previousSend = false;   // "Send" in the previous slice
    std::vector<uint8_t> m_packet; // reserved for the largest packet
    // Made on the main thread in initialize(); polled by the audio thread.
    std::unique_ptr<MidiPacketSource> m_packets;
};

} // namespace QndlTidelockExpanderController
