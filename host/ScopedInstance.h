#pragma once
// For short end-to-end tests: loads a bundle, creates one class, initializes it, sets up
// processing and activates it (processing on), and tears everything down in order when it goes
// out of scope.
//
//     TLHost::ScopedInstance dc(TL_BUNDLE_PATH);       // class 0, 48 kHz, blocks of 512
//     dc->inputEvents().addNoteOn(0, 0, 60, 1.f);
//     dc->process(512);
#include <memory>
#include <string>

#include "host/Instance.h"
#include "host/Module.h"

namespace TLHost {

class ScopedInstance {
public:
    explicit ScopedInstance(const std::string& bundlePath, int32_t classIndex = 0, const ProcessConfig& config = {})
    : m_module(Module::load(bundlePath)), m_instance(std::make_unique<Instance>(m_module, classIndex)) {
        m_instance->prepare(config);
    }
    ScopedInstance(const std::string& bundlePath, const std::string& classNameIndexOrCid,
                   const ProcessConfig& config = {})
    : m_module(Module::load(bundlePath)), m_instance(std::make_unique<Instance>(m_module, classNameIndexOrCid)) {
        m_instance->prepare(config);
    }

    Instance& instance() const { return *m_instance; }
    Module& module() const { return *m_module; }
    const std::shared_ptr<Module>& modulePointer() const { return m_module; }
    Instance* operator->() const { return m_instance.get(); }
    Instance& operator*() const { return *m_instance; }

private:
    std::shared_ptr<Module> m_module;
    std::unique_ptr<Instance> m_instance; // destroyed before m_module (it also holds the module)
};

} // namespace TLHost
