#pragma once
// Carries 4 control voltages to a Dunnet CV expander as its byte stream in one data byte of an
// expander frame, with a second frame chained in through "Input Thru".
#include "plugins/DunnetCombiner/DunnetCombinerParameters.h"
#include "plugins/combiner/QndlTidelockCombiner.h"

namespace QndlTidelockDunnetCombiner {

class QndlTidelock : public QndlTidelockCombiner::QndlTidelockCombiner {
public:
    QndlTidelock();

    static Steinberg::FUnknown* createInstance(void* context);

    const char* GetSecondaryAppSupportName() const override { return "Tidelock Dunnet Combiner"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_dunnetcombiner.lua"; }
};

} // namespace QndlTidelockDunnetCombiner
