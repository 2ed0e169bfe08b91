/*
 * Holds the box hit test and the conversions between normalised and plain parameter values that
 * controls share. A drag passes through SetParamFromNormalised, which stores the plain value first
 * and then reports the normalised one to the host.
 */
#include "QNgui/ControlBase.h"

#include "runtime/au/CAAUParameter.h"
#include "runtime/au/QndlAuBase.h"

#include <algorithm>
#include <cmath>

namespace QN {

UIElement* ControlBase::HitTest(const CGPoint& point) { return m_box.Contains(point.x, point.y) ? this : nullptr; }

void ControlBase::GetNormalisedAsIntegerValued(const CAAUParameter& descriptor, float& n) {
    const float range = descriptor.mMax - descriptor.mMin;
    // A zero range would divide by zero below, so it answers 0.
    if (!(range != 0.0f) || !std::isfinite(n)) {
        n = 0.0f;
        return;
    }
    // With a range of -12 to 12, n = 0.53 is 0.72 plain, rounds to 1 and comes back as 13 / 24,
    // about 0.542.
    const float plain = std::floor(0.5f + descriptor.mMin + n * range);
    n = (plain - descriptor.mMin) / range;
}

void ControlBase::SetParamFromNormalised(const CAAUParameter& descriptor, float& n) {
    // Dragged values come from pointer arithmetic: kept in 0..1, and never NaN, for the host.
    n = std::isfinite(n) ? std::clamp(n, 0.0f, 1.0f) : 0.0f;
    float plain;
    if (m_integerValued) {
        // Rewrites n itself, so the caller and the host both get the rounded position.
        GetNormalisedAsIntegerValued(descriptor, n);
        plain = descriptor.mMin + n * (descriptor.mMax - descriptor.mMin);
    } else {
        plain = AUParameterValueFromLinear(n, &descriptor);
    }
    CAAUParameter copy = descriptor;
    copy.SetValue(nullptr, nullptr, plain);
    if (descriptor.mPlugin != nullptr)
        descriptor.mPlugin->performEdit(static_cast<Steinberg::Vst::ParamID>(descriptor.mParameterID), n);
}

float ControlBase::NormalisedFromParam(const CAAUParameter& descriptor) {
    return AUParameterValueToLinear(descriptor.GetValue(), &descriptor);
}

} // namespace QN
