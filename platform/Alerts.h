#pragma once
// The two modal alerts. Without a presenter (headless, tests) an alert prints one line on
// standard error and answers its safe default; the editor installs a presenter that shows a
// dialog of its own.

namespace QN {

enum class AlertKind { Standard, YesNo };

// Shows an alert on the main thread and answers true when the user chose "Yes" (a Standard
// alert's answer is ignored). title is never null here.
using AlertPresenter = bool (*)(AlertKind kind, const char* title, const char* message);

// Installs the presenter; none goes back to the headless line. Any thread.
void SetAlertPresenter(AlertPresenter presenter);

// What StandardAlert answers once its one button, "OK", was pressed.
constexpr long kAlertOK = 0;

// An alert with title (default "Error") and message, and one button "OK".
long StandardAlert(const char* title, const char* message);
// An alert with title (default "Question") and message, buttons "Yes" and "No"; true for "Yes".
// Headless it answers "No".
bool YesNoAlert(const char* title, const char* message);

} // namespace QN
