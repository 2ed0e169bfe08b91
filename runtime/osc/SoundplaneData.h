#pragma once
// The process-wide OSC touch table: the last state of up to 16 touches of a touch surface, as
// "/t3d/" bundles delivered them to any instance's OSC server. Written by whichever receive task
// gets touch bundles; read by the Soundplane plug-ins on their audio threads, without a lock.
// Each field is one atomic value, so a reader may see a touch half updated, never a torn field.
#include <atomic>

namespace QN {

struct SoundplaneTouch {
    std::atomic<bool> active{false}; // z > 0 in the touch's last message
    std::atomic<float> x{0.0f};
    std::atomic<float> y{0.0f};
    std::atomic<float> z{0.0f};
    std::atomic<float> note{0.0f};
};

constexpr int kSoundplaneTouches = 16;

// Entry k holds touch k + 1; all zero when the module is loaded. OSC receive tasks write,
// audio threads read.
extern SoundplaneTouch gSoundplaneData[kSoundplaneTouches];

} // namespace QN
