// The Voice Controller's numbered properties and its saved chunks.
#include "plugins/VoiceController/QndlTidelockVoiceController.h"

#include "plugins/dsp/CalibrationChunks.h"
#include "plugins/dsp/CalibrationProperties.h"
#include "plugins/dsp/EnvelopeParameters.h"
#include "platform/HostTime.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/state/ChunkyChunkReader.h"
#include "runtime/state/ChunkyChunkWriter.h"

#include <cstring>

using namespace QndlTidelockGlobals;

namespace QndlTidelockVoiceController {

namespace {

// These ids are part of the saved state. RestoreState looks chunks up by them, so after a change
// it would no longer find data saved under the old id.
constexpr uint32_t kScaleChunk = ChunkId("scld");
constexpr uint32_t kScaleFileChunk = ChunkId("sclf");
constexpr uint32_t kScaleDescriptionChunk = ChunkId("sclD");
constexpr uint32_t kMapFileChunk = ChunkId("kbmf");
constexpr uint32_t kMapChunk = ChunkId("kbmd");

// A note status write waits this many turns at most for another writer, then gives up.
constexpr int kStatusWriteAttempts = 64;

// Commands carry no value: setting the property is the whole request. The info, get and set
// methods share this test, so a new command added here is handled alike in each.
bool IsCommand(uint32_t id) {
    return id == kHalvardCalibrationProperty || id == kDunnetCalibrationProperty || id == kCalibrateNotesProperty ||
           id == kCalibrateFrequencyProperty || id == kResetProperty;
}

uint32_t StringSize(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

// Writes size() + 1 bytes with no limit of its own, so the caller's buffer must have the size
// reported by GetPropertyInfo.
void CopyString(const std::string& text, void* data) { std::memcpy(data, text.c_str(), text.size() + 1); }

} // namespace

std::string QndlTidelock::NoteStatus() const {
    const StatusText status = m_noteStatus.Read();
    // strnlen bounds the length even if the stored text has no terminator.
    return std::string(status.text, strnlen(status.text, kNoteStatusCapacity));
}

// Writes scale and map together as one record. m_mainTuning is edited first and published
// afterwards, so a change to it has no effect on readers of m_sharedTuning until this is called.
void QndlTidelock::PublishTuning() { m_sharedTuning.Write(m_mainTuning); }

void QndlTidelock::ApplyCalibrationName() {
    // The exchange tests and clears the request in one step, so each pending request resets the
    // name once.
    if (m_calibrationNamePending.exchange(false, std::memory_order_acquire))
        m_table.SetName("<>");
}

OSStatus QndlTidelock::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t& size,
                                       uint8_t& writable) {
    // Applied before measuring, or the size would be that of a name about to be replaced.
    if (id == kCalibrationNameProperty)
        ApplyCalibrationName();
    if (GetCalibrationTablePropertyInfo(id, m_table, size, writable) == kPropertyNoError)
        return kAudioNoError;
    // Read-only unless a case below sets it to 1.
    writable = 0;
    switch (id) {
    case kEnvelopeLayoutProperty: size = kEnvelopeLayoutPropertySize; return kAudioNoError;
    case kPolyRoleProperty: size = sizeof(int32_t); return kAudioNoError;
    case kCalibrationTimeStampProperty: size = sizeof(uint64_t); return kAudioNoError;
    case kScaleFileNameProperty:
        size = StringSize(m_scaleFileName);
        writable = 1;
        return kAudioNoError;
    case kKeyboardMapFileNameProperty:
        size = StringSize(m_mapFileName);
        writable = 1;
        return kAudioNoError;
    case kScaleDescriptionProperty:
        size = StringSize(m_scaleDescription);
        writable = 1;
        return kAudioNoError;
    case kScaleDataProperty:
        size = sizeof(ScalaScale);
        writable = 1;
        return kAudioNoError;
    case kKeyboardMapDataProperty:
        size = sizeof(ScalaKeyboardMap);
        writable = 1;
        return kAudioNoError;
    case kNoteStatusProperty:
        // The text may change on the audio thread between this call and the read that follows;
        // the read hands out the text measured here, so it always fits the caller's buffer.
        m_statusSnapshot = m_noteStatus.Read();
        // Guarantees that strlen stops inside the array.
        m_statusSnapshot.text[kNoteStatusCapacity - 1] = 0;
        // Tells the next GetProperty to hand out this copy instead of reading again.
        m_statusSnapshotTaken = true;
        size = static_cast<uint32_t>(std::strlen(m_statusSnapshot.text) + 1);
        writable = 1;
        return kAudioNoError;
    default:
        if (IsCommand(id)) {
            size = 1;
            writable = 1;
            return kAudioNoError;
        }
        return QndlTidelockBase::GetPropertyInfo(id, scope, element, size, writable);
    }
}

OSStatus QndlTidelock::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* data) {
    if (IsCommand(id) || id == kScaleDataProperty || id == kKeyboardMapDataProperty)
        return kAudioUnitErr_InvalidProperty; // write-only
    // With no buffer to fill, the request goes to the base class before any of the copies below.
    if (!data)
        return QndlTidelockBase::GetProperty(id, scope, element, data);
    if (id == kCalibrationNameProperty)
        ApplyCalibrationName();
    if (GetCalibrationTableProperty(id, m_table, data) == kPropertyNoError)
        return kAudioNoError;
    switch (id) {
    case kEnvelopeLayoutProperty:
        WriteEnvelopeLayoutProperty(kVoiceControllerEnvelopeLayout, data);
        return kAudioNoError;
    case kPolyRoleProperty: {
        // A master's last block, and its voices' blocks after it, still find it as the master.
        const int mode = IndexValue(GetParameter(kPolyMode), 0, 2);
        const bool master = mode == kPolyMaster || m_polyMasterKept.load(std::memory_order_acquire);
        // Master wins over the voice mode while m_polyMasterKept is set. Otherwise voice mode with
        // voice 5 answers 5, and Poly Off answers 0.
        const int32_t role = master ? -1 : mode == kPolyVoice ? IndexValue(GetParameter(kPolyphonyVoice), 1, 16) : 0;
        std::memcpy(data, &role, sizeof(role));
        return kAudioNoError;
    }
    case kCalibrationTimeStampProperty: {
        const uint64_t stamp = m_timeStamp.load(std::memory_order_relaxed);
        // memcpy makes no assumption about the alignment of the caller's untyped buffer.
        std::memcpy(data, &stamp, sizeof(stamp));
        return kAudioNoError;
    }
    case kScaleFileNameProperty: CopyString(m_scaleFileName, data); return kAudioNoError;
    case kKeyboardMapFileNameProperty: CopyString(m_mapFileName, data); return kAudioNoError;
    case kScaleDescriptionProperty: CopyString(m_scaleDescription, data); return kAudioNoError;
    case kNoteStatusProperty: {
        // A read without a preceding GetPropertyInfo takes the current text.
        if (!m_statusSnapshotTaken) {
            m_statusSnapshot = m_noteStatus.Read();
            m_statusSnapshot.text[kNoteStatusCapacity - 1] = 0;
        }
        // The snapshot serves one read only; keeping it would make later reads return old text.
        m_statusSnapshotTaken = false;
        std::memcpy(data, m_statusSnapshot.text, std::strlen(m_statusSnapshot.text) + 1);
        return kAudioNoError;
    }
    default: return QndlTidelockBase::GetProperty(id, scope, element, data);
    }
}

OSStatus QndlTidelock::SetStringProperty(std::string& target, const void* data, uint32_t size) {
    target = QN::PropertyString(data, size);
    return kAudioNoError;
}

OSStatus QndlTidelock::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data, uint32_t size) {
    // The properties below exist in scope 0 only; other scopes go to the base class.
    if (scope != 0)
        return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    // The command is only queued here, not carried out. If the queue does not accept it, the host
    // gets an error and nothing is pending.
    if (IsCommand(id))
        return m_commandQueue.Write(id) ? kAudioNoError : kAudioUnitErr_InvalidParameter;
    switch (id) {
    case kCalibrationNameProperty:
        // Cancels a pending reset before the new name is set; otherwise the next read of the name
        // would replace it with "<>".
        m_calibrationNamePending.store(false, std::memory_order_relaxed);
        m_table.SetName(QN::PropertyString(data, size));
        m_timeStamp.store(QN::HostTimeNanos(), std::memory_order_relaxed);
        return kAudioNoError;
    case kScaleFileNameProperty:
        SetStringProperty(m_scaleFileName, data, size);
        // An atomic copy of whether a name is set, which can be tested from another thread without
        // touching the std::string. It must be updated whenever the string changes.
        m_scaleNamed.store(!m_scaleFileName.empty(), std::memory_order_relaxed);
        return kAudioNoError;
    case kKeyboardMapFileNameProperty:
        SetStringProperty(m_mapFileName, data, size);
        m_mapNamed.store(!m_mapFileName.empty(), std::memory_order_relaxed);
        return kAudioNoError;
    case kScaleDescriptionProperty: return SetStringProperty(m_scaleDescription, data, size);
    case kScaleDataProperty: {
        // Copied into a local first, so rejected data leaves the tuning in use untouched.
        ScalaScale scale;
        if (ScalaCopyScale(data, size, &scale) != 0)
            return kAudioUnitErr_InvalidParameter;
        m_mainTuning.scale = scale;
        PublishTuning();
        return kAudioNoError;
    }
    case kKeyboardMapDataProperty: {
        ScalaKeyboardMap map;
        if (ScalaCopyKeyboardMap(data, size, &map) != 0)
            return kAudioUnitErr_InvalidParameter;
        // Only the map changes; publishing sends it along with the scale already held.
        m_mainTuning.map = map;
        PublishTuning();
        return kAudioNoError;
    }
    case kNoteStatusProperty: {
        // Written on the audio thread at note starts too: no allocation, no waiting beyond a
        // few turns.
        StatusText status{};
        const char* text = static_cast<const char*>(data);
        uint32_t length = 0;
        // Stops at the first NUL, at the end of the data or at 63 characters, leaving one byte for
        // the terminator: a text of 100 characters is cut to 63. Null data counts as an empty
        // text.
        while (text && length < size && length + 1 < kNoteStatusCapacity && text[length] != 0)
            ++length;
        if (length > 0)
            std::memcpy(status.text, text, length);
        for (int attempt = 0; attempt < kStatusWriteAttempts; ++attempt)
            if (m_noteStatus.TryWrite(status))
                return kAudioNoError;
        return kAudioUnitErr_InvalidParameter;
    }
    default: return QndlTidelockBase::SetProperty(id, scope, element, data, size);
    }
}

// ---------------------------------------------------------------------------------------------
// State

void QndlTidelock::SaveState(ChunkyChunkWriter& writer) {
    AppendCalibrationTableChunk(writer, m_table);
    writer.Append(kScaleFileChunk, m_scaleFileName);
    writer.Append(kScaleDescriptionChunk, m_scaleDescription);
    // The struct is saved as raw bytes, so its memory layout is part of the saved format. If its
    // size changes, RestoreState skips the older chunks because their length no longer matches.
    writer.Append(kScaleChunk, reinterpret_cast<const char*>(&m_mainTuning.scale), sizeof(ScalaScale));
    writer.Append(kMapFileChunk, m_mapFileName);
    writer.Append(kMapChunk, reinterpret_cast<const char*>(&m_mainTuning.map), sizeof(ScalaKeyboardMap));
}

void QndlTidelock::RestoreState(const ChunkyChunkReader& reader) {
    RestoreCalibrationTableChunk(reader, m_table);
    const std::pair<uint32_t, uint32_t> strings[] = {
        {kScaleFileChunk, kScaleFileNameProperty},
        {kMapFileChunk, kKeyboardMapFileNameProperty},
        {kScaleDescriptionChunk, kScaleDescriptionProperty},
    };
    // A chunk that is absent leaves the current string as it is, rather than clearing it.
    for (const auto& [chunk, property] : strings) {
        if (const ChunkyChunkReader::Entry* entry = reader.Find(chunk)) {
            const std::string text = entry->AsString();
            // Goes through the property call instead of assigning the string, so the flags that
            // SetProperty keeps beside the names are updated too. The size includes the NUL.
            AudioUnitSetProperty(this, property, 0, 0, text.c_str(), static_cast<uint32_t>(text.size() + 1));
        }
    }
    // Collects both results so that a new scale and map are published once, together, and not as a
    // new scale with the old map in between.
    bool changed = false;
    const ChunkyChunkReader::Entry* scale = reader.Find(kScaleChunk);
    ScalaScale scaleRecord;
    // The length is checked before the contents are copied. A chunk that fails either test leaves
    // the current scale in place.
    if (scale && scale->length == sizeof(ScalaScale) && ScalaCopyScale(scale->data, scale->length, &scaleRecord) == 0) {
        m_mainTuning.scale = scaleRecord;
        changed = true;
    }
    const ChunkyChunkReader::Entry* map = reader.Find(kMapChunk);
    ScalaKeyboardMap mapRecord;
    // Judged separately from the scale, so a rejected map does not discard a scale that was
    // accepted.
    if (map && map->length == sizeof(ScalaKeyboardMap) &&
        ScalaCopyKeyboardMap(map->data, map->length, &mapRecord) == 0) {
        m_mainTuning.map = mapRecord;
        changed = true;
    }
    if (changed)
        PublishTuning();
}

} // namespace QndlTidelockVoiceController
