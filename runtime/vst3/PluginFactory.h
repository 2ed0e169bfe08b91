#pragma once
// The module's class factory: a table of class descriptions with one create function each.
#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Steinberg {

class CPluginFactory : public IPluginFactory3 {
public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kNotImplemented; }

private:
    struct Entry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    std::atomic<int32> m_refCount{1};
    PFactoryInfo m_factoryInfo;
    std::vector<Entry> m_classes;
};

// The module's one factory while it lives; cleared when its last reference goes.
extern IPluginFactory* gPluginFactory;

} // namespace Steinberg
