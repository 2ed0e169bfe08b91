/*
 * Turns the plug-in's edit, restart, dirty and group calls into EditRecords, appended under
 * m_mutex so that plug-in threads and a reading test can overlap. Readers receive copies made
 * under the same lock, so a later clear() or append does not disturb them. The object starts with
 * one reference, which belongs to its creator, and deletes itself when the count reaches zero.
 */
#include "host/ComponentHandler.h"

namespace TLHost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Up to 4096 records are appended without reallocating while the lock is held; clear() keeps this
// capacity.
ComponentHandler::ComponentHandler() { m_records.reserve(4096); }

ComponentHandler::~ComponentHandler() = default;

std::vector<EditRecord> ComponentHandler::records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::vector<EditRecord> ComponentHandler::records(EditRecord::Kind kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<EditRecord> selected;
    for (const EditRecord& r : m_records) {
        if (r.kind == kind)
            selected.push_back(r);
    }
    return selected;
}

void ComponentHandler::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

void ComponentHandler::add(const EditRecord& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(record);
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    add({EditRecord::Kind::BeginEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    add({EditRecord::Kind::PerformEdit, id, valueNormalized, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    add({EditRecord::Kind::EndEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    add({EditRecord::Kind::RestartComponent, 0, 0.0, flags});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
    add({EditRecord::Kind::SetDirty, 0, state ? 1.0 : 0.0, 0});
    return kResultOk;
}

// Leaves no record; the answer alone tells the plug-in that nothing was opened.
tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) { return kResultFalse; }

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
    add({EditRecord::Kind::StartGroupEdit, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
    add({EditRecord::Kind::FinishGroupEdit, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // FUnknown is a base of both interfaces, so it is answered with the IComponentHandler pointer
    // each time, which keeps the object's identity the same for every caller.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IComponentHandler::iid)) {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler2::iid)) {
        addRef();
        *obj = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef() { return static_cast<uint32>(FUnknownPrivate::atomicAdd(m_refCount, 1)); }

uint32 PLUGIN_API ComponentHandler::release() {
    // atomicAdd returns the new value, so one caller alone sees zero. The count is kept in a local
    // because the member is gone after the delete.
    const int32 count = FUnknownPrivate::atomicAdd(m_refCount, -1);
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}

} // namespace TLHost
