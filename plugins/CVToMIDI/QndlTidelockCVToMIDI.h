#pragma once
// CV To MIDI: each of two input channels becomes MIDI sent to a system MIDI destination chosen by
// name: a controller that follows its voltage, and notes whose pitch follows it, continuously or
// gated by the other channel's input. Messages can also be offered to the suite's MIDI learn.
// The audio passes through; the MIDI leaves through QN::MIDISender, not the host.
#include "plugins/CVToMIDI/CVToMIDIKernel.h"
#include "plugins/CVToMIDI/CVToMIDIParameters.h"
#include "runtime/au/SettingsStamp.h"
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/midi/MIDISender.h"
#include "runtime/queue/MessageQueueItem.h"

#include <atomic>
#include <string>

namespace QndlTidelockCVToMIDI {

class QndlTidelock : public QndlTidelockBase {
public:
    // The sender's ring holds every message one block of up to 1 s can make at the highest Max
    // Rate (1000 Hz): per channel and hold-off at most a controller, a note-off and note-on pair
    // and a length cut (4 x 2 channels x 1000 hold-offs). Gate openings wait for no hold-off; a
    // gate switching faster than that overflows the ring (with its line).
    static constexpr uint32_t kSenderSlots = 8192;
    static constexpr int kLearnerItems = 16;

    QndlTidelock();
    ~QndlTidelock() override;

    static Steinberg::FUnknown* createInstance(void* context);

    using QndlTidelockBase::initialize;
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    void SaveState(ChunkyChunkWriter& writer) override;
    void RestoreState(const ChunkyChunkReader& reader) override;
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override;
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override;
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable) override;
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override;
    void initialize() override;
    bool PreRender(uint32_t frames) override;
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock CV To MIDI"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_cvtomidi.lua"; }

private:
    // One message of the kernel at sample of the slice. Audio thread.
    void Emit(uint32_t sample, uint8_t status, uint8_t data1, uint8_t data2);

    QN::MIDISender m_sender{kSenderSlots};
    std::string m_destinationName; // main thread
    // Moves with every destination choice: written by the main thread, read by the audio thread,
    // which then forgets its notes (the sender ends them at the old destination).
    std::atomic<uint32_t> m_destinationChoices{0};
    // Audio thread (initialize() while not processing).
    uint32_t m_seenDestinationChoices = 0;
    ChannelSettings m_settings[2];
    KernelState m_state[2];
    uint64_t m_nanosecondsPerSample = 0;
    bool m_sendToLearner = false;
    QN::SettingsStamp m_settingsStamp; // audio thread: the settings generation the set-up was made from
    QN::MessageQueueItem m_learnerItems[kLearnerItems]; // audio thread; each stays readable for MIDI learn
    int m_learnerIndex = 0;
};

} // namespace QndlTidelockCVToMIDI
