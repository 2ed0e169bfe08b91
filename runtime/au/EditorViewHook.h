#pragma once
// The one door from the runtime to the editors: the module installs the function that makes a
// plug-in's editor view, and createView asks it. Without one (test programs that link no
// editors) no plug-in offers a view.
namespace Steinberg {
class IPlugView;
}
class QndlAuBase;

namespace QN {

using EditorViewFactory = Steinberg::IPlugView* (*)(QndlAuBase* plugin, const char* name);

// Main thread, before any instance asks (the module's factory start-up).
void SetEditorViewFactory(EditorViewFactory factory);
EditorViewFactory GetEditorViewFactory();

} // namespace QN
