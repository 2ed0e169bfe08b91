#pragma once
// Where each setting of a CV combiner sits in its parameter table. The combiners differ only in
// their number of CV channels and audio inputs and in whether they have the "Adaptive Mode"
// switch; every id follows from those. Stored states depend on these ids.
namespace QndlTidelockCombiner {

struct CombinerLayout {
    int channelCount; // CV channels
    int inputCount;   // audio input channels, in stereo buses
    bool adaptive;    // has "Adaptive Mode"

    static constexpr int TargetHardware() { return 0; }
    static constexpr int TargetChannel() { return 1; }
    static constexpr int FirstOffset() { return 2; } // "Offset 1" ..
    constexpr int OSCPortOffset() const { return FirstOffset() + channelCount; }
    constexpr int TestSignal() const { return OSCPortOffset() + 1; }
    constexpr int InputThru() const { return TestSignal() + 1; }
    constexpr int FirstInput() const { return InputThru() + 1; }              // "Input 1" ..
    constexpr int FirstFilter() const { return FirstInput() + channelCount; } // "Filter 1" ..
    constexpr int SMUXProof() const { return FirstFilter() + channelCount; }
    constexpr int InterfaceCategory() const { return SMUXProof() + 1; }
    constexpr int AdaptiveMode() const { return adaptive ? InterfaceCategory() + 1 : -1; }
    constexpr int ParameterCount() const { return InterfaceCategory() + (adaptive ? 2 : 1); }
    constexpr int InputBuses() const { return inputCount / 2; }
};

// The largest combiner: bounds of the tables and per-channel arrays.
constexpr int kMaxCombinerChannels = 8;
constexpr int kMaxCombinerInputs = 10;
constexpr int kMaxCombinerParameters = CombinerLayout{kMaxCombinerChannels, kMaxCombinerInputs, true}.ParameterCount();

} // namespace QndlTidelockCombiner
