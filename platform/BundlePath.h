#pragma once
// The folder of the VST 3 bundle this code was loaded from.
#include <string>

namespace QN {

// "<...>/X.vst3" when this code lives in "X.vst3/Contents/x86_64-linux/X.so"; empty otherwise
// (for instance in a test executable).
std::string GetBundlePath();

// The bundle folder of a module file path by the layout above; empty when it does not fit.
std::string BundlePathOfModule(const std::string& modulePath);

} // namespace QN
