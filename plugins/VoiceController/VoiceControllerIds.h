#pragma once
// The Voice Controller's parameter ids, the order of the output matrix's signals and the values of
// its indexed parameters: plain constants shared by the voice kernel and the plug-in.

namespace QndlTidelockVoiceController {

enum ParameterId : int {
    kGateClosedVoltage = 0,
    kGateOpenVoltage = 1,
    kTriggerOffVoltage = 2,
    kTriggerOnVoltage = 3,
    kOverridePitch = 4,
    kPitch = 5,
    kOverrideGate = 6,
    kGate = 7,
    kPitchWheelRange = 8,
    kDetune = 9,
    kPitchLFODepth = 10,
    kPitchLFOSpeed = 11,
    kFirstEnvelopeParameter = 12, // three blocks of kEnvelopeBlockSize
    kOSCPortOffset = 54,
    kFirstMatrixParameter = 55, // output n (0-based), signal k at 55 + 8n + k
    kVelocityMinVoltage = 103,
    kVelocityMaxVoltage = 104,
    kFirstEnvVelocityDepth = 105,
    kNotePriority = 108,
    kRetriggerMode = 109,
    kPolyMode = 110,
    kPolyphonyVoice = 111,
    kFirstEnvResetToZero = 112,
    kFirstOutputSmoothing = 115,
    kPortamentoMode = 121,
    kPortamentoTime = 122,
    kPortamentoShape = 123,
    kRandomTuning = 124,
    kFirstEnvMultiplier = 125,
    kHardwareMode = 128,
    kFirstBipolar = 129, // "Bipolar 3" .. "Bipolar 5"
    kTranspose = 132,
    kTriggerLength = 133,
    kInterfaceCategory = 134,
    kTargetHardware = 135,
    kTargetChannel = 136,
    kFirstEnvType = 137, // three blocks of kEnvelopeTypeBlockSize
    kEnableScalaTuning = 152,
    kParameterCount = 153
};

constexpr int kEnvelopeCount = 3;
constexpr int kEnvelopeBlockSize = 14;
constexpr int kEnvelopeTypeBlockSize = 5;
constexpr int kOutputCount = 6;

// The eight signals of the output matrix, in coefficient order.
enum MatrixSignal : int {
    kSignalOffset = 0,
    kSignalPitch,
    kSignalGate,
    kSignalEnv1,
    kSignalEnv2,
    kSignalEnv3,
    kSignalTrigger,
    kSignalVelocity,
    kSignalCount
};

constexpr int MatrixParameter(int output, int signal) { return kFirstMatrixParameter + kSignalCount * output + signal; }

enum NotePriority : int { kPriorityNewest = 0, kPriorityLowest = 1, kPriorityHighest = 2 };
enum RetriggerMode : int { kRetrigOn = 0, kRetrigOff = 1 };
enum PolyMode : int { kPolyOff = 0, kPolyMaster = 1, kPolyVoice = 2 };
enum PortamentoMode : int { kGlideOff = 0, kGlideAuto, kGlideFingered, kGlideCTAuto, kGlideCTFingered };

} // namespace QndlTidelockVoiceController
