/*
 * A small plug-in whose parameters, value names and two properties give tests known answers. The
 * enum values are the row numbers of kControlsTable, and the constructor hands that table and its
 * length to the base class. The property overrides answer the two test ids from public members and
 * pass other ids to the base, so a test can write through SetProperty and then look at byte,
 * writes or text directly. GetPropertyInfo gives the size GetProperty will fill, so a caller sizes
 * its buffer from it first.
 */
#pragma once
// A plug-in for the control tests: one parameter of each kind the controls treat specially
// (a generic range, an indexed parameter with value names, a Boolean, hertz, semitones, and a
// parameter that shows "Off" at 0), a one-byte property and a string property.
#include "runtime/au/PropertyChannel.h"
#include "runtime/base/QndlTidelockBase.h"

#include <cstring>
#include <string>

namespace TLTest {

enum ControlsParameter {
    kCtlGain = 0,   // Generic -1..1, default 0.25
    kCtlLevel,      // Generic 0..10, default 2
    kCtlMode,       // Indexed 0..4 with five names
    kCtlSwitch,     // Boolean 0..1
    kCtlOSCPort,    // Indexed 0..100
    kCtlCutoff,     // Hertz 20..20000, default 1000
    kCtlSemis,      // RelativeSemiTones -24..24
    kCtlFine,       // Generic -100..100, "Off" at 0
    kCtlCount
};

// Rows follow the order of ControlsParameter, since a row's position is its id: "Mode" is row 2
// and kCtlMode is 2. A parameter added to one must be added at the same place in the other.
inline const QndlParamInfo kControlsTable[] = {
    {"Gain", kAudioUnitParameterUnit_Generic, -1, 1, 0.25f},
    {"Level", kAudioUnitParameterUnit_Generic, 0, 10, 2},
    {"Mode", kAudioUnitParameterUnit_Indexed, 0, 4, 1},
    {"Switch", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
    {"Cutoff", kAudioUnitParameterUnit_Hertz, 20, 20000, 1000},
    {"Semis", kAudioUnitParameterUnit_RelativeSemiTones, -24, 24, 0},
    {"Fine", kAudioUnitParameterUnit_Generic, -100, 100, 0},
};

// Entry n names value n of kCtlMode, so its default 1 reads "Triangle"; the range 0..4 in the
// table needs exactly these five.
inline const char* const kModeNames[] = {"Sine", "Triangle", "Saw", "Square", "Noise"};

// A one-byte property and a string property of this plug-in.
constexpr uint32_t kByteProperty = 64900;
constexpr uint32_t kStringProperty = 64901;

class ControlsPlugin : public QndlTidelockBase {
public:
    ControlsPlugin()
    : QndlTidelockBase(2, 2, false, kCtlOSCPort, 0, nullptr, kCtlCount, kControlsTable, -1) {
        // By now byte, text and m_modeNames are initialised, so overrides reached from this call
        // can use them.
        initialize();
    }
    static ControlsPlugin* Make() {
        Steinberg::FUnknown* unknown = QndlTidelockBase::Create<ControlsPlugin>();
        // static_cast checks nothing at run time: this holds only while Create returns the
        // FUnknown that belongs to IAudioProcessor.
        return static_cast<ControlsPlugin*>(static_cast<Steinberg::Vst::IAudioProcessor*>(unknown));
    }

    uint32_t GetParameterInfoFlags(uint32_t) const override { return 0; }
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override {
        // Only exactly zero counts, so 0.01 is declined like a null value, and outString stays
        // untouched.
        if (request.inParamID != kCtlFine || request.inValue == nullptr || *request.inValue != 0.0f)
            return false;
        request.outString = "Off";
        return true;
    }
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Controls Test"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_controls_test.lua"; }
    OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) override {
        if (id != kCtlMode)
            return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
        // A caller may pass null just to learn that names exist. The pointer given out refers to a
        // member, so it is valid only while the plug-in lives.
        if (out != nullptr)
            *out = &m_modeNames;
        return kAudioNoError;
    }
    OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                             uint8_t& writable) override {
        if (id == kByteProperty || id == kStringProperty) {
            // The string's size includes its terminating zero, 5 for "Init", matching what
            // GetProperty copies; it changes with each write of a different length.
            size = id == kByteProperty ? 1 : static_cast<uint32_t>(text.size() + 1);
            writable = 1;
            return kAudioNoError;
        }
        return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    }
    OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) override {
        if (id == kByteProperty) {
            *static_cast<uint8_t*>(data) = byte;
            return kAudioNoError;
        }
        if (id == kStringProperty) {
            std::memcpy(data, text.c_str(), text.size() + 1);
            return kAudioNoError;
        }
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    }
    OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) override {
        // A byte write of another size falls through to the base and leaves byte and writes as
        // they were.
        if (id == kByteProperty && size == 1) {
            byte = *static_cast<const uint8_t*>(data);
            // Repeated equal values are kept too, so a test can count writes as well as see the
            // last one.
            writes.push_back(byte);
            return kAudioNoError;
        }
        if (id == kStringProperty) {
            text = QN::PropertyString(data, size);
            return kAudioNoError;
        }
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    }

    uint8_t byte = 1;
    std::vector<uint8_t> writes; // every byte written to kByteProperty
    std::string text = "Init";

private:
    const QN::ValueStrings m_modeNames = QN::MakeValueStrings(kModeNames);
};

// Deleter for a smart pointer: it gives up a reference with release() instead of deleting the
// object.
struct ControlsPluginReleaser {
    void operator()(ControlsPlugin* p) const { p->release(); }
};

} // namespace TLTest
