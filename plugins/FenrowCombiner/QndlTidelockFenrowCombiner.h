#pragma once
// Carries 8 control voltages to a Fenrow CV expander as its byte stream in one data byte of an
// expander frame, with a second frame chained in through "Input Thru".
#include "plugins/FenrowCombiner/FenrowCombinerParameters.h"
#include "plugins/combiner/QndlTidelockCombiner.h"

namespace QndlTidelockFenrowCombiner {

class QndlTidelock : public QndlTidelockCombiner::QndlTidelockCombiner {
public:
    QndlTidelock();

    static Steinberg::FUnknown* createInstance(void* context);

    const char* GetSecondaryAppSupportName() const override { return "Tidelock Fenrow Combiner"; }
    const char* GetSecondaryGuiFilename() const override { return "gui_fenrowcombiner.lua"; }
};

} // namespace QndlTidelockFenrowCombiner
