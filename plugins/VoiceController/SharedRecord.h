#pragma once
#include "plugins/dsp/SharedRecord.h"

namespace QndlTidelockVoiceController {
using QndlTidelockGlobals::SharedRecord;
} // namespace QndlTidelockVoiceController
