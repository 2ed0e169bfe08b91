/*
 * Keeps one normalized 0..1 atomic per table parameter and converts to and from plain units at the
 * edges. SetParameter and setState both store through setParamNormalized, which limits the value,
 * raises the settings generation on a change and tells the instance tracker. The parameter id is
 * the table index; the host's normalized and plain calls pass ids beyond the table to the base
 * class. The constructor fills in the defaults, and initialize later describes the parameters to
 * the host. The property, value-name and chunk methods near the end are defaults for plug-ins to
 * override.
 */
#include "runtime/au/QndlAuBase.h"

#include "runtime/au/EditorViewHook.h"
#include "runtime/au/CAAUParameter.h"
#include "runtime/au/ParameterText.h"
#include "runtime/au/ParameterUnits.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/StateIO.h"
#include "runtime/registry/QndlInstanceTracker.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {
// Goes through unsigned char so that bytes from 128 up become units 128..255 instead of
// sign-extended ones. The loop stops one short of capacity to leave room for the terminator, so
// capacity must be at least 1; null text gives an empty string.
void Widen(const char* text, TChar* out, size_t capacity) {
    size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i)
        out[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Reads at most 128 units, the length of a String128, in case the terminator is absent. Units
// outside ASCII turn into '?'.
std::string Narrow(const TChar* text) {
    std::string result;
    for (size_t i = 0; text && text[i] && i < 128; ++i)
        result += text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return result;
}

// out must hold maxBytes + 1 bytes: strncpy adds no terminator when text fills the space, so the
// last byte is set by hand. Callers pass one less than their buffer, such as 99 for a char[100].
void CopyText(char* out, const char* text, size_t maxBytes) {
    std::strncpy(out, text ? text : "", maxBytes);
    out[maxBytes] = 0;
}
} // namespace

// The table is kept by pointer, not copied, so it must outlive the object. A null table forces the
// count to 0, which makes the id checks in the other methods reject every table id.
QndlAuBase::QndlAuBase(int32_t numInputs, int32_t numOutputs, int, uint32_t parameterCount,
                       const QndlParamInfo* parameterTable)
: m_parameterTable(parameterTable), m_parameterCount(parameterTable ? parameterCount : 0), m_numInputs(numInputs),
  m_numOutputs(numOutputs), m_normalized(new std::atomic<double>[m_parameterCount ? m_parameterCount : 1]) {
    // Stores directly instead of calling setParamNormalized, which would raise the generation and
    // could announce an object still under construction.
    for (uint32_t i = 0; i < m_parameterCount; ++i) {
        CAAUParameter p(this, static_cast<long>(i));
        double value = AUParameterValueToLinear(m_parameterTable[i].defaultValue, &p);
        // Tested before the limiting below, since NaN fails both comparisons there and would be
        // stored as it is.
        if (!std::isfinite(value))
            value = 0.0;
        m_normalized[i].store(value < 0 ? 0 : value > 1 ? 1 : value, std::memory_order_relaxed);
    }
}

QndlAuBase::~QndlAuBase() = default;

tresult PLUGIN_API QndlAuBase::initialize(FUnknown* context) {
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk || m_parameterCount == 0)
        return result;
    // A second initialize after terminate finds the parameters still registered.
    if (parameters.getParameter(0))
        return result;
    // The label and value-name calls in this loop are virtual; made from the constructor they
    // would not reach the plug-in's overrides.
    for (uint32_t i = 0; i < m_parameterCount; ++i) {
        const QndlParamInfo& info = m_parameterTable[i];
        CAAUParameter p(this, static_cast<long>(i));
        String128 title, units;
        char label[kParameterTextSize] = {};
        char name[100];
        CopyText(name, info.name, 99);
        getParameterLabel(static_cast<int>(i), label);
        Widen(name, title, 128);
        Widen(label, units, 128);
        int32 steps = 0;
        int32 flags = ParameterInfo::kCanAutomate;
        if (info.unit == kAudioUnitParameterUnit_Boolean) {
            steps = 1;
        } else if (info.unit == kAudioUnitParameterUnit_Indexed) {
            // VST 3 counts steps, not values: an Indexed range of 0..3 gives 3 steps for four
            // values, and 0 steps means continuous.
            steps = static_cast<int32>(info.max - info.min);
            const QN::ValueStrings* names = nullptr;
            if (GetParameterValueStrings(0, i, &names) == kAudioNoError)
                flags |= ParameterInfo::kIsList;
        }
        double defaultValue = AUParameterValueToLinear(info.defaultValue, &p);
        if (!std::isfinite(defaultValue))
            defaultValue = 0.0;
        parameters.addParameter(title, units, steps, defaultValue, flags, static_cast<int32>(i), 0);
    }
    return result;
}

float QndlAuBase::GetParameter(int id) const {
    if (id < 0 || static_cast<uint32_t>(id) >= m_parameterCount)
        return 0.0f;
    // Straight from the table entry: this runs for every parameter of every block.
    const QndlParamInfo& info = m_parameterTable[id];
    return NormalizedToPlain(info.unit, info.min, info.max,
                             static_cast<float>(m_normalized[id].load(std::memory_order_acquire)));
}

// Storing through setParamNormalized brings the limiting and change notices with it. If the
// conversion gives a non-finite number, that method refuses it and the old value stays.
void QndlAuBase::SetParameter(int id, float plain) {
    if (id < 0 || static_cast<uint32_t>(id) >= m_parameterCount || !std::isfinite(plain))
        return;
    CAAUParameter p(this, id);
    setParamNormalized(static_cast<ParamID>(id), AUParameterValueToLinear(plain, &p));
}

tresult PLUGIN_API QndlAuBase::setParamNormalized(ParamID id, ParamValue value) {
    if (id >= m_parameterCount)
        return SingleComponentEffect::setParamNormalized(id, value);
    if (!std::isfinite(value))
        return kResultFalse;
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    // The exchange stores and compares in one step, so writing the value already held raises no
    // generation and sends no notice: 1.2 is limited to 1, and a parameter already at 1 stays
    // quiet. The store comes before TouchSettings so that a thread that sees the new generation
    // also sees the new value.
    if (m_normalized[id].exchange(value, std::memory_order_acq_rel) != value) {
        TouchSettings();
        // Receivers (the Learner) hear of every change, from whichever thread made it.
        if (QndlInstanceTracker::HasParameterNotificationReceivers()) {
            const CAAUParameter p(this, static_cast<long>(id));
            QndlInstanceTracker::NotifySetParam(this, static_cast<int>(id),
                                                AUParameterValueFromLinear(static_cast<float>(value), &p));
        }
    }
    return kResultOk;
}

ParamValue PLUGIN_API QndlAuBase::getParamNormalized(ParamID id) {
    if (id >= m_parameterCount)
        return SingleComponentEffect::getParamNormalized(id);
    return m_normalized[id].load(std::memory_order_acquire);
}

ParamValue PLUGIN_API QndlAuBase::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    if (id >= m_parameterCount)
        return SingleComponentEffect::normalizedParamToPlain(id, normalized);
    if (!std::isfinite(normalized))
        normalized = 0.0;
    normalized = normalized < 0 ? 0 : normalized > 1 ? 1 : normalized;
    const QndlParamInfo& info = m_parameterTable[id];
    return NormalizedToPlain(info.unit, info.min, info.max, static_cast<float>(normalized));
}

ParamValue PLUGIN_API QndlAuBase::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (id >= m_parameterCount)
        return SingleComponentEffect::plainParamToNormalized(id, plain);
    const QndlParamInfo& info = m_parameterTable[id];
    // Outside values are held to the table's range before the conversion (a log scale has no
    // value at 0 or below).
    const double low = info.min < info.max ? info.min : info.max;
    // A table row may run downwards: min 1 and max 0 give low 0 and high 1. PlainToNormalized
    // still receives min and max in table order, which keeps the direction.
    const double high = info.min < info.max ? info.max : info.min;
    if (!std::isfinite(plain))
        plain = info.defaultValue;
    plain = plain < low ? low : plain > high ? high : plain;
    const double value = PlainToNormalized(info.unit, info.min, info.max, static_cast<float>(plain));
    if (!std::isfinite(value))
        return 0.0;
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

tresult PLUGIN_API QndlAuBase::getParamStringByValue(ParamID id, ParamValue normalized, String128 out) {
    if (id >= m_parameterCount || !out)
        return kResultFalse;
    CAAUParameter p(this, static_cast<long>(id));
    const float plain = AUParameterValueFromLinear(static_cast<float>(normalized), &p);
    char text[kParameterTextSize] = {};
    // Passing &plain makes the text describe the value the host asked about instead of the one
    // stored.
    getParameterDisplay(static_cast<int>(id), text, &plain);
    Widen(text, out, 128);
    return kResultOk;
}

tresult PLUGIN_API QndlAuBase::getParamValueByString(ParamID id, TChar* text, ParamValue& normalized) {
    if (id >= m_parameterCount || !text)
        return kResultFalse;
    const QndlParamInfo& info = m_parameterTable[id];
    const QN::ValueStrings* names = nullptr;
    // Cleared again on refusal, in case an override wrote the pointer before failing; the parser
    // then works without names.
    if (GetParameterValueStrings(0, id, &names) != kAudioNoError)
        names = nullptr;
    float plain = 0.0f;
    if (!QN::ParsePlainValue(Narrow(text), info, names, plain))
        return kResultFalse;
    CAAUParameter p(this, static_cast<long>(id));
    double value = AUParameterValueToLinear(plain, &p);
    if (!std::isfinite(value))
        return kResultFalse;
    // Written only at this point, so text that cannot be read leaves the host's value alone.
    normalized = value < 0 ? 0 : value > 1 ? 1 : value;
    return kResultOk;
}

void QndlAuBase::getParameterLabel(int id, char* out) {
    // A negative id becomes a very large unsigned one (-1 turns into 4294967295), so ParameterInfo
    // returns null and the label is empty.
    const QndlParamInfo* info = ParameterInfo(static_cast<uint32_t>(id));
    CopyText(out, info ? QN::ParameterUnitLabel(info->unit) : "", kParameterTextSize - 1);
}

// Takes the first source that answers. Indexed tries the value names, then the plug-in's own text,
// then a bare integer; Boolean is On or Off without asking the plug-in; other units try the
// plug-in's text, then the formatted number. An unknown id leaves out empty.
void QndlAuBase::getParameterDisplay(int id, char* out, const float* value) {
    out[0] = 0;
    const QndlParamInfo* info = ParameterInfo(static_cast<uint32_t>(id));
    if (!info)
        return;
    const float v = value ? *value : GetParameter(id);
    auto askPlugin = [&]() {
        AudioUnitParameterStringFromValue request{static_cast<uint32_t>(id), &v, nullptr};
        // Success with a null outString counts as no answer, so the caller falls through to its
        // next source.
        if (GetProperty(kParameterStringFromValueProperty, 0, 0, &request) == kAudioNoError && request.outString) {
            CopyText(out, request.outString, 23);
            return true;
        }
        return false;
    };
    if (info->unit == kAudioUnitParameterUnit_Indexed) {
        const QN::ValueStrings* names = nullptr;
        // Truncation picks the name: 2.7 shows name 2. A non-finite value becomes -1, which fails
        // the index >= 0 test below and so never reaches the array.
        const float index = std::isfinite(v) ? std::trunc(v) : -1.0f;
        if (GetParameterValueStrings(0, static_cast<uint32_t>(id), &names) == kAudioNoError && names && index >= 0 &&
            index < static_cast<float>(names->count)) {
            CopyText(out, names->names[static_cast<uint32_t>(index)], 23);
            return;
        }
        if (askPlugin())
            return;
        // The limits keep the text within seven characters, as in "9999999" and "-999999", which
        // with the terminator fill the 8 bytes given to snprintf. They also keep the cast to int
        // in range.
        const float limited = std::isfinite(v) ? (v > 9999999.0f ? 9999999.0f : v < -999999.0f ? -999999.0f : v) : 0.0f;
        std::snprintf(out, 8, "%d", static_cast<int>(limited));
        return;
    }
    if (info->unit == kAudioUnitParameterUnit_Boolean) {
        // Any non-zero value reads as On, 0.3 as well as 1.
        CopyText(out, v != 0.0f ? "On" : "Off", 23);
        return;
    }
    if (askPlugin())
        return;
    QN::FormatParameterNumber(v, out, kParameterTextSize);
}

tresult PLUGIN_API QndlAuBase::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                  int32 numOuts) {
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    // The channel counts are fixed by the constructor, so a layout is accepted only if both buses
    // match them exactly; a plug-in built with 2 in and 2 out refuses mono.
    if (SpeakerArr::getChannelCount(inputs[0]) != m_numInputs ||
        SpeakerArr::getChannelCount(outputs[0]) != m_numOutputs)
        return kResultFalse;
    return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

// Leaves the buffers untouched and reports success; plug-ins override it to do their processing.
tresult PLUGIN_API QndlAuBase::process(ProcessData&) { return kResultOk; }

namespace QN {
namespace {
// Written once by the module's start-up (main thread) before any instance exists; read by
// createView on the main thread.
std::atomic<EditorViewFactory> g_editorViewFactory{nullptr};
} // namespace

// The release store pairs with the acquire load below, so a thread that sees the factory also sees
// whatever was set up before it was registered.
void SetEditorViewFactory(EditorViewFactory factory) { g_editorViewFactory.store(factory, std::memory_order_release); }
EditorViewFactory GetEditorViewFactory() { return g_editorViewFactory.load(std::memory_order_acquire); }
} // namespace QN

// Without a factory the host gets null, which in VST 3 means that there is no editor view.
IPlugView* PLUGIN_API QndlAuBase::createView(FIDString name) {
    const QN::EditorViewFactory factory = QN::GetEditorViewFactory();
    return factory != nullptr && name != nullptr ? factory(this, name) : nullptr;
}

tresult PLUGIN_API QndlAuBase::getState(IBStream* state) {
    if (!state)
        return kResultFalse;
    // Nothing may escape to the host, not even an allocation failure.
    try {
        ChunkyChunkWriter writer;
        std::vector<double> values(m_parameterCount);
        for (uint32_t i = 0; i < m_parameterCount; ++i)
            values[i] = getParamNormalized(i);
        // Values are stored by table position, without ids or names, so the order of the table is
        // part of the saved format.
        writer.Append(ChunkId("parm"), values.data(), m_parameterCount);
        SaveState(writer);
        uint32_t size = 0;
        const std::unique_ptr<char[]> blob(writer.Finalise(size));
        // A blob setState would refuse is not handed to the host as if it were a state.
        if (!blob || size > QN::kMaxStateBytes)
            return kResultFalse;
        return QN::WriteStream(state, blob.get(), size) ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API QndlAuBase::setState(IBStream* state) {
    if (!state)
        return kResultFalse;
    try {
        std::vector<char> blob;
        if (!QN::ReadStream(state, blob))
            return kResultFalse;
        ChunkyChunkReader reader;
        // Parsing comes before any store, so a blob that cannot be read changes no parameter.
        if (!reader.Read(blob.data(), static_cast<uint32_t>(blob.size())))
            return kResultFalse;
        const ChunkyChunkReader::Entry* parm = reader.Find(ChunkId("parm"));
        if (parm) {
            // The shorter count wins: a blob with 5 values loaded into a table of 8 sets the first
            // 5 and leaves the last 3 as they are. Parameters can therefore be appended to a
            // table, but not inserted or reordered, without shifting old states.
            const uint32_t count = parm->DoubleCount() < m_parameterCount ? parm->DoubleCount() : m_parameterCount;
            for (uint32_t i = 0; i < count; ++i) {
                const double value = parm->DoubleAt(i);
                // A damaged value leaves its parameter as it was.
                if (std::isfinite(value))
                    setParamNormalized(i, value);
            }
        }
        // Runs after the parameters are stored, so an override can read their new values. It also
        // runs when 'parm' is absent, although the result is then kResultFalse. If it throws, the
        // parameters already stored keep their new values.
        RestoreState(reader);
        return parm ? kResultOk : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

void QndlAuBase::SaveState(ChunkyChunkWriter&) {}
void QndlAuBase::RestoreState(const ChunkyChunkReader&) {}

OSStatus QndlAuBase::GetParameterValueStrings(uint32_t, uint32_t, const QN::ValueStrings**) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus QndlAuBase::GetProperty(uint32_t, uint32_t, uint32_t, void*) { return kAudioUnitErr_InvalidProperty; }

// AudioUnitGetProperty asks this method first and stops on a refusal, so a plug-in that answers an
// id in GetProperty must report its size here too.
OSStatus QndlAuBase::GetPropertyInfo(uint32_t, uint32_t, uint32_t, uint32_t&, uint8_t&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus QndlAuBase::SetProperty(uint32_t, uint32_t, uint32_t, const void*, uint32_t) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus QndlAuBase::AddPropertyListener(uint32_t id, AudioUnitPropertyListenerProc proc, void* userData) {
    m_propertyListeners.Add(PropertyListener{id, proc, userData});
    return kAudioNoError;
}

// Reports success even when no listener matched, so callers may remove without knowing whether
// they are registered.
OSStatus QndlAuBase::RemovePropertyListener(uint32_t id, AudioUnitPropertyListenerProc proc) {
    m_propertyListeners.Remove(id, proc);
    return kAudioNoError;
}
