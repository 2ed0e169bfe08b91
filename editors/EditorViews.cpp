/*
 * Decides whether a plug-in gets an editor view and builds that view, and hands the decision to
 * the runtime through a factory hook.
 */
#include "editors/EditorViews.h"

#include "QNgui/Texture.h"
#include "editors/X11VST3Editor.h"
#include "platform/BundlePath.h"
#include "platform/FileLoader.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "runtime/au/EditorViewHook.h"
#include "runtime/au/PropertyChannel.h"
#include "runtime/au/PropertyIds.h"

#include <cstring>

namespace QN {

Steinberg::IPlugView* CreateEditorView(QndlAuBase* plugin, const char* name) {
    if (plugin == nullptr || name == nullptr || std::strcmp(name, Steinberg::Vst::ViewType::kEditor) != 0)
        return nullptr;
    const char* script = nullptr;
    uint32_t size = sizeof(script);
    // The property yields a pointer to the script's name, so the returned size must be exactly one
    // pointer. The name is checked before it is used to search the bundle.
    if (AudioUnitGetProperty(plugin, kGuiFilenameProperty, 0, 0, &script, &size) != kAudioNoError ||
        size != sizeof(script) || script == nullptr || !FileLoader::IsSafeName(script) ||
        SearchBundle(script, GetBundlePath()).empty())
        return nullptr;
    auto* editor = new X11VST3Editor(plugin, nullptr);
    editor->PostConstructor();
    return editor;
}

void InstallEditorViews() { SetEditorViewFactory(CreateEditorView); }

} // namespace QN
