#pragma once
// The host's IComponentHandler (and IComponentHandler2): records every call the plug-in makes
// so tests can read them. Calls may come from any plug-in thread; the record list is guarded
// by a mutex of its own.
#include <mutex>
#include <vector>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace TLHost {

struct EditRecord {
    enum class Kind { BeginEdit, PerformEdit, EndEdit, RestartComponent, SetDirty, StartGroupEdit, FinishGroupEdit };
    Kind kind = Kind::BeginEdit;
    Steinberg::Vst::ParamID id = 0; // BeginEdit, PerformEdit, EndEdit
    double value = 0.0;             // PerformEdit: normalized value; SetDirty: 1 or 0
    Steinberg::int32 flags = 0;     // RestartComponent: the RestartFlags
};

class ComponentHandler : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
public:
    ComponentHandler();
    virtual ~ComponentHandler();

    // A copy of every call recorded so far, in call order.
    std::vector<EditRecord> records() const;
    // Only the records of one kind.
    std::vector<EditRecord> records(EditRecord::Kind kind) const;
    void clear();

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    // Headless: no editor is ever opened.
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    void add(const EditRecord& record);

    Steinberg::int32 m_refCount = 1;
    mutable std::mutex m_mutex; // guards m_records; taken by any plug-in thread and the test
    std::vector<EditRecord> m_records;
};

} // namespace TLHost
