/*
 * Connects the suite's registry to the user. Parameter changes arrive in NotifySetParam, which
 * builds an address and hands it with the value to the OSC sender. The editor's commands arrive as
 * one-byte properties in SetProperty and act on the registry, the last touched parameter or the
 * clipboard. The OSC destination is a text property, kept both here and in the sender, and state
 * restore goes through the same property. Addresses are built only under the registry lock, which
 * the notification already holds and CopyLastTouchedAddress takes itself.
 */
#include "plugins/Learner/QndlTidelockLearner.h"

#include "platform/Alerts.h"
#include "platform/Clipboard.h"
#include "plugins/Learner/ParameterAddress.h"
#include "runtime/au/ParameterDisplay.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"
#include "runtime/au/TextProperty.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace QndlTidelockLearner {

namespace {

constexpr uint32_t kEndpointChunk = ChunkId("ipep");
constexpr QN::ValueStrings kSendOSCStrings = QN::MakeValueStrings(kSendOSCNames);

// The one-byte properties.
bool IsByteProperty(uint32_t id) {
    // The range test works because the identifiers from the learn switch to the short path copy
    // are consecutive; a property of another size must not be numbered between them.
    return id == kNeedToSaveUIDsProperty || (id >= kMIDILearnProperty && id <= kCopyShortOSCPathProperty);
}

} // namespace

QndlTidelock::QndlTidelock()
: QndlTidelockBase(0, 1, true, kOSCPortOffset, 1, qnPresets, kParameterCount, astParamInfos, -1) {
    QndlInstanceTracker::AddParameterNotificationReceiver(this);
    initialize();
}

// No notification reaches the Learner once it is out of the list; then the sender's thread ends.
QndlTidelock::~QndlTidelock() {
    QndlInstanceTracker::RemoveParameterNotificationReceiver(this);
    m_sender.DestroyTask();
}

FUnknown* QndlTidelock::createInstance(void*) { return QndlTidelockBase::Create<QndlTidelock>(); }

tresult PLUGIN_API QndlTidelock::initialize(FUnknown* context) {
    const tresult result = QndlTidelockBase::initialize(context);
    // No buses are added to a component whose base failed to initialize.
    if (result != kResultOk)
        return result;
    addEventInput(STR16("MIDI in"), 16);
    addAudioOutput(STR16("Output"), SpeakerArr::kMono);
    return result;
}

void QndlTidelock::initialize() {
    m_endpointText = "127.0.0.1:7000";
    m_sender.CreateTask();
    QndlTidelockBase::initialize();
}

void QndlTidelock::Render(const float**, float** outs, uint32_t frames) {
    // The output still has to be written each block, as the host's buffer may hold old data;
    // all-zero bytes are 0.0f.
    std::memset(outs[0], 0, sizeof(float) * frames);
}

// Runs on whichever thread changed the parameter, so the address is built in a stack buffer. The
// registry lock held by the caller keeps the instance and its names alive meanwhile.
void QndlTidelock::NotifySetParam(QndlAuBase* plugin, int parameter, float value) {
    const float mode = GetParameter(kSendOSC);
    // Instances still being made or already leaving are not asked for their names.
    if (!(mode >= 1.0f) || !QndlInstanceTracker::IsRegistered(plugin))
        return;
    char path[kAddressBytes];
    // Values from 3 up are taken as the short style before any cast, and those below are truncated
    // to 1 or 2. An address that is too long is not sent at all.
    if (BuildParameterAddress(mode >= 3.0f ? kSendShort : static_cast<int>(mode), plugin, parameter, path))
        m_sender.Send(path, value);
}

void QndlTidelock::CopyToClipboard(const char* text) {
    char16_t units[kClipboardUnits];
    const size_t count = ClipboardUnits(text, units);
    QN::PutClipboardText(units, count);
}

void QndlTidelock::CopyLastTouchedAddress(int style) {
    QndlAuBase* touched = nullptr;
    int32_t parameter = -1;
    // The touched instance may disappear between the two calls, so the pointer is used only once
    // Lock has accepted it.
    if (!QndlInstanceTracker::GetLastTouchedParameter(touched, parameter) || !QndlInstanceTracker::Lock(touched)) {
        // No parameter (none touched, or its instance has gone): the editors' address texts
        // without one, the bare prefix ("/qndl/"; nothing for the compact style).
        CopyToClipboard(style == kSendCompact ? "" : "/qndl/");
        return;
    }
    char path[kAddressBytes];
    const bool built = BuildParameterAddress(style, touched, parameter, path);
    // Released before the clipboard is touched, so other threads wait only for the address to be
    // built. The path is a copy and needs no lock.
    QndlInstanceTracker::Unlock(touched);
    // If the address didn't fit, the clipboard keeps what it had.
    if (built)
        CopyToClipboard(path);
}

OSStatus QndlTidelock::GetParameterValueStrings(uint32_t scope, uint32_t id, const QN::ValueStrings** out) {
    if (id != kSendOSC)
        return QndlTidelockBase::GetParameterValueStrings(scope, id, out);
    // A null out is allowed: the caller then learns only that the parameter has names.
    if (out)
        *out = &kSendOSCStrings;
    return kAudioNoError;
}

uint32_t QndlTidelock::GetParameterInfoFlags(uint32_t id) const { return id == kOSCPortOffset ? 0x200000 : 0; }

bool QndlTidelock::GetParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
    return request.inParamID == kOSCPortOffset && QN::OffAtZero(request, GetParameter(kOSCPortOffset));
}

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    if (scope != QN::kGlobalScope || (id != kOSCEndpointProperty && !IsByteProperty(id)))
        return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    // The text's size changes with the endpoint, so callers have to ask for it before each read.
    size = id == kOSCEndpointProperty ? QN::TextPropertySize(m_endpointText) : 1;
    writable = id != kNeedToSaveUIDsProperty;
    return kAudioNoError;
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (scope != QN::kGlobalScope)
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    switch (id) {
    case kNeedToSaveUIDsProperty: *static_cast<uint8_t*>(data) = 1; return kAudioNoError;
    case kOSCEndpointProperty: QN::CopyTextProperty(m_endpointText, data); return kAudioNoError;
    case kMIDILearnProperty:
        *static_cast<uint8_t*>(data) = QndlInstanceTracker::MIDILearnActive() ? 1 : 0;
        return kAudioNoError;
    default:
        // The command properties are written only.
        if (IsByteProperty(id))
            return kAudioUnitErr_InvalidProperty;
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    }
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    // Everything not handled here goes to the base, including a write to kNeedToSaveUIDsProperty,
    // which this class only answers for reading.
    if (scope != QN::kGlobalScope || id == kNeedToSaveUIDsProperty ||
        (id != kOSCEndpointProperty && !IsByteProperty(id)))
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    if (id == kOSCEndpointProperty) {
        // The text is stored as the user gave it, and this copy is what GetProperty and SaveState
        // return; the sender gets its own call.
        m_endpointText = QN::PropertyString(data, size);
        m_sender.SetIPEndpoint(m_endpointText.c_str());
        return kAudioNoError;
    }
    // Only the learn switch reads the byte, but the commands require it too. What they are sent
    // makes no difference: writing 0 triggers them just as well.
    if (!data || size < 1)
        return kAudioUnitErr_InvalidParameter;
    switch (id) {
    case kMIDILearnProperty: QndlInstanceTracker::SetMIDILearnActive(*static_cast<const uint8_t*>(data) != 0); break;
    case kClearMappingProperty: QndlInstanceTracker::ClearCurrentMapping(); break;
    // Declining the question still returns success, so the caller can't tell whether the mappings
    // were cleared.
    case kClearAllMappingsProperty:
        if (QN::YesNoAlert("Remove All Mappings",
                           "This will completely remove all currently set up MIDI mappings.\nAre you sure?"))
            QndlInstanceTracker::ClearAllMappings();
        break;
    case kCopyLongOSCPathProperty: CopyLastTouchedAddress(kSendLong); break;
    case kCopyCompactOSCPathProperty: CopyLastTouchedAddress(kSendCompact); break;
    // Only the short path copy can reach this, because the check at the top let no other
    // identifier through.
    default: CopyLastTouchedAddress(kSendShort); break;
    }
    return kAudioNoError;
}

// The mapping table belongs to the whole process, so each Learner saves the same table, not one of
// its own.
void QndlTidelock::SaveState(ChunkyChunkWriter& writer) {
    writer.Append(kEndpointChunk, m_endpointText);
    QndlInstanceTracker::SaveMIDIMappings(writer);
}

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    // A state without this chunk leaves the current endpoint in place.
    if (const ChunkyChunkReader::Entry* entry = reader.Find(kEndpointChunk)) {
        const std::string text = entry->AsString();
        // Set through the property and not assigned directly, so that SetProperty updates the text
        // and the sender together.
        AudioUnitSetProperty(this, kOSCEndpointProperty, QN::kGlobalScope, 0, text.c_str(), QN::TextPropertySize(text));
    }
    QndlInstanceTracker::RestoreMIDIMappings(reader);
}

} // namespace QndlTidelockLearner
