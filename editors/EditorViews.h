#pragma once
// Which plug-ins offer an editor view: those whose layout script is in the plug-in bundle.
namespace Steinberg {
class IPlugView;
}
class QndlAuBase;

namespace QN {

// The editor view for createView: the "editor" view of a plug-in whose layout script the bundle
// holds, sized by its script; none otherwise. Main thread.
Steinberg::IPlugView* CreateEditorView(QndlAuBase* plugin, const char* name);
// Makes createView answer with CreateEditorView.
void InstallEditorViews();

} // namespace QN
