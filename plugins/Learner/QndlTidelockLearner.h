#pragma once
// The Learner: the user's front end to the suite-wide MIDI learn. It switches learning on and
// off, clears one or all mappings, carries the process-wide mapping table in its saved state,
// copies the OSC address of the last touched parameter to the clipboard, and can broadcast every
// parameter change of every instance as OSC. Its one audio output is silent.
#include "plugins/Learner/LearnerParameters.h"
#include "runtime/base/QndlTidelockBase.h"
#include "runtime/osc/OSCSender.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <string>

namespace QndlTidelockLearner {

class QndlTidelock : public QndlTidelockBase, public IQndlParameterNotificationReceiver {
public:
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
    void Render(const float** ins, float** outs, uint32_t frames) override;
    uint32_t GetParameterInfoFlags(uint32_t id) const override;
    bool GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) override;
    const char* GetSecondaryAppSupportName() const override { return "Tidelock Learner"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_learner.lua"; }

    // Any thread, with the registry lock held (the registry's notification).
    void NotifySetParam(QndlAuBase* plugin, int parameter, float value) override;

    // Puts text on the clipboard as UTF-16, cut after 100 units. Main thread.
    static void CopyToClipboard(const char* text);

    const QN::OSCSender& Sender() const { return m_sender; }

private:
    // Copies the last touched parameter's address in style; the bare prefix when there is none.
    void CopyLastTouchedAddress(int style);

    QN::OSCSender m_sender;
    std::string m_endpointText; // main thread: the destination as the user gave it
};

} // namespace QndlTidelockLearner
