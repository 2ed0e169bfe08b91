#pragma once
// The AudioUnit-style layer over the single-component effect: a static parameter table in plain
// units converted to and from the host's normalized values, display strings and unit labels,
// numbered properties and the state blob. Everything in the suite reads and writes parameters
// through GetParameter / SetParameter of this layer.
#include "runtime/au/AudioUnitTypes.h"
#include "runtime/au/PropertyListenerList.h"
#include "runtime/vst3/SingleComponentEffect.h"

#include <atomic>
#include <memory>

class ChunkyChunkWriter;
class ChunkyChunkReader;
namespace QN {
struct DataToGui;
}

class QndlAuBase : public Steinberg::Vst::SingleComponentEffect {
public:
    using PropertyListener = QN::PropertyListener;

    // The unused integer is kept for the AudioUnit form of the constructor.
    QndlAuBase(int32_t numInputs, int32_t numOutputs, int unused, uint32_t parameterCount,
               const QndlParamInfo* parameterTable);
    ~QndlAuBase() override;

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;

    // Plain value of table parameter id (0 if id is not a table id). Any thread.
    float GetParameter(int id) const;
    // Grows by one whenever a table parameter takes a new value (and whenever the processing set-up
    // changes), so a plug-in can skip its per-block set-up while it stays the same. Any thread.
    uint32_t SettingsGeneration() const { return m_settingsGeneration.load(std::memory_order_acquire); }

    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    // Plain values of table parameters are the table's own units (an Indexed 0..3 parameter's
    // plain 2 is its third value); the hidden controller parameters keep the base's conversion.
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue normalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plain) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue normalized,
                                                        Steinberg::Vst::String128 out) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* text,
                                                        Steinberg::Vst::ParamValue& normalized) override;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    // The state blob: 'parm' with every table parameter's normalized value, then the plug-in's
    // own chunks. Main thread.
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;

    virtual void SaveState(ChunkyChunkWriter& writer);
    virtual void RestoreState(const ChunkyChunkReader& reader);
    // The value names of an enumerated parameter; -10878 when it has none.
    virtual OSStatus GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out);
    virtual OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data);
    virtual OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size, uint8_t& writable);
    virtual OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size);
    virtual OSStatus AddPropertyListener(uint32_t id, AudioUnitPropertyListenerProc proc, void* userData);
    // Removes every listener of id with that procedure.
    virtual OSStatus RemovePropertyListener(uint32_t id, AudioUnitPropertyListenerProc proc);
    // Removes the listeners of id with that procedure and that user data only.
    void RemovePropertyListenerWithUserData(uint32_t id, AudioUnitPropertyListenerProc proc, void* userData) {
        m_propertyListeners.Remove(id, proc, userData);
    }
    // out holds at least kParameterTextSize bytes.
    virtual void getParameterLabel(int id, char* out);
    virtual void getParameterDisplay(int id, char* out, const float* value);
    // Stores a plain value without telling the host; non-finite values are ignored.
    virtual void SetParameter(int id, float plain);
    virtual const QN::DataToGui* GetDataToGui() const = 0;

    uint32_t ParameterCount() const { return m_parameterCount; }
    const QndlParamInfo* ParameterTable() const { return m_parameterTable; }
    const QndlParamInfo* ParameterInfo(uint32_t id) const {
        return id < m_parameterCount ? &m_parameterTable[id] : nullptr;
    }
    int32_t NumInputs() const { return m_numInputs; }
    int32_t NumOutputs() const { return m_numOutputs; }
    // Marks every setting as changed. Any thread.
    void TouchSettings() { m_settingsGeneration.fetch_add(1, std::memory_order_acq_rel); }
    // Calls the listeners of a property just written. Any thread; no allocation, no lock.
    void NotifyPropertyListeners(uint32_t id, uint32_t scope, uint32_t element) {
        m_propertyListeners.Notify(this, id, scope, element);
    }

private:
    const QndlParamInfo* m_parameterTable;
    uint32_t m_parameterCount;
    int32_t m_numInputs;
    int32_t m_numOutputs;
    // Normalized value of each table parameter. Written by main, OSC and audio threads
    // (host, editors, scripts, MIDI learn); read by every thread.
    std::unique_ptr<std::atomic<double>[]> m_normalized;
    // Raised after each change of m_normalized or of the set-up; read by the audio thread.
    std::atomic<uint32_t> m_settingsGeneration{0};
    // Added and removed on the main and OSC threads; notified on any thread (audio included).
    QN::PropertyListenerList m_propertyListeners;
};
