#pragma once
// The OSC addresses of one parameter of one instance, in the three styles the suite's OSC server
// accepts under "/qndl/": Long (OSC name, local number, parameter name), Compact (OSC name, local
// number, parameter index) and Short (global number, parameter index). The Learner broadcasts
// parameter changes to them and copies them to the clipboard.
#include "plugins/Learner/LearnerParameters.h"

#include <cstddef>

class QndlAuBase;

namespace QndlTidelockLearner {

// Bytes of an address with its NUL; longer ones are not made.
constexpr size_t kAddressBytes = 256;

// The address of parameter of plugin in style (kSendLong .. kSendShort) into out; false when
// style is none of them or the address does not fit. The caller holds the registry lock and
// plugin is registered. Never allocates: it runs on whichever thread changed the parameter.
bool BuildParameterAddress(int style, QndlAuBase* plugin, int parameter, char (&out)[kAddressBytes]);

// Bytes the clipboard copy keeps, as UTF-16 code units in native order.
constexpr size_t kClipboardUnits = 100;

// text (UTF-8; a malformed sequence reads as U+FFFD) as UTF-16 into out, cut after kClipboardUnits
// units (a pair that would be split is left out). Answers the units written.
size_t ClipboardUnits(const char* text, char16_t (&out)[kClipboardUnits]);

} // namespace QndlTidelockLearner
