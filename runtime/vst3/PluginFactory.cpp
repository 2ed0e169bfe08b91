/*
 * Hands a host the module's class descriptions and builds objects from them by class id.
 * registerClass fills a table whose order gives the indexes used by countClasses and the
 * getClassInfo calls, and createInstance searches the same table. The factory counts its own
 * references, starting at one, and deletes itself when release drops the last; its destructor then
 * clears the global pointer if it still names this object.
 */
#include "runtime/vst3/PluginFactory.h"

#include <cstring>

namespace Steinberg {

IPluginFactory* gPluginFactory = nullptr;

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : m_factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context) {
    if (!info || !create)
        return false;
    // The description is copied, but context is kept as a bare pointer and must stay valid as long
    // as create may use it. Duplicate ids are not refused: createInstance stops at the first
    // match, so a later entry with the same id is listed but never created.
    m_classes.push_back({*info, create, context});
    return true;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() { return static_cast<uint32>(++m_refCount); }

uint32 PLUGIN_API CPluginFactory::release() {
    // The result of the atomic decrement is kept, since m_refCount may change on another thread
    // before a second read.
    const int32 left = --m_refCount;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(left);
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info)
        return kInvalidArgument;
    *info = m_factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(m_classes.size()); }

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& source = m_classes[static_cast<size_t>(index)].info;
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    std::memcpy(info->name, source.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = m_classes[static_cast<size_t>(index)].info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    info->fromAscii(m_classes[static_cast<size_t>(index)].info);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    for (const Entry& entry : m_classes) {
        // A class id is raw bytes that may contain zeros, so it is compared by size and not as a
        // string.
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = entry.create(entry.context);
        if (!instance)
            return kOutOfMemory;
        const tresult result = instance->queryInterface(iid, obj);
        // create hands over one reference and a successful queryInterface adds the caller's own.
        // Dropping the first leaves the one held through obj; after a failed query it lets the new
        // object go.
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

} // namespace Steinberg
