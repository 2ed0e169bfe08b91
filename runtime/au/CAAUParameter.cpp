/*
 * Takes a snapshot of a parameter's table entry and converts between its plain values and the
 * host's normalized ones. Hertz parameters use a logarithmic scale, the others a linear one, with
 * indexed values rounded to whole steps. Values themselves are not kept here but read and stored
 * through the plug-in.
 */
#include "runtime/au/CAAUParameter.h"
#include "runtime/au/QndlAuBase.h"

#include <cmath>
#include <cstring>

CAAUParameter::CAAUParameter() : mPlugin(nullptr), mParameterID(-1), mName{}, mUnit(0), mMin(0), mMax(0), mDefault(0) {}

CAAUParameter::CAAUParameter(QndlAuBase* plugin, long id, int, int)
: mPlugin(plugin), mParameterID(id), mName{}, mUnit(0), mMin(0), mMax(0), mDefault(0) {
    // Without a plug-in or a table entry the name stays empty and the range 0 to 0.
    const QndlParamInfo* info = plugin ? plugin->ParameterInfo(static_cast<uint32_t>(id)) : nullptr;
    if (!info)
        return;
    // The array starts zeroed and its last byte is never written, so a cut name is still
    // terminated.
    if (info->name)
        std::strncpy(mName, info->name, sizeof(mName) - 1);
    mUnit = info->unit;
    mMin = info->min;
    mMax = info->max;
    mDefault = info->defaultValue;
}

float CAAUParameter::GetValue() const { return mPlugin ? mPlugin->GetParameter(static_cast<int>(mParameterID)) : 0.0f; }

void CAAUParameter::SetValue(void*, void*, float plain) {
    if (!mPlugin)
        return;
    if (plain < mMin)
        plain = mMin;
    if (plain > mMax)
        plain = mMax;
    mPlugin->SetParameter(static_cast<int>(mParameterID), plain);
}

float PlainToNormalized(int32_t unit, float min, float max, float plain) {
    if (unit == kAudioUnitParameterUnit_Hertz) {
        // Needs a min above 0 and a max different from it. In 20 to 20000 Hz, 200 Hz is log2(10) /
        // log2(1000), about 0.333.
        const float r = 1.0f / min;
        return static_cast<float>(std::log2(static_cast<double>(plain * r)) / std::log2(static_cast<double>(r * max)));
    }
    // An empty range would otherwise divide by zero.
    if (min == max)
        return min;
    return (plain - min) / (max - min);
}

float NormalizedToPlain(int32_t unit, float min, float max, float normalized) {
    // The added half makes floor round to the nearest step: in 0 to 3, a normalized 0.5 gives
    // floor(0.5 + 1.5) = 2.
    if (unit == kAudioUnitParameterUnit_Indexed)
        return std::floor((min + 0.5f) + (max - min) * normalized);
    if (unit == kAudioUnitParameterUnit_Hertz) {
        const float ratio = max / min;
        // Reverses the logarithm above: 0.333 in 20 to 20000 Hz comes back as about 200.
        return static_cast<float>(static_cast<double>(min) *
                                  std::exp2(std::log2(static_cast<double>(ratio)) * static_cast<double>(normalized)));
    }
    return (max - min) * normalized + min;
}

float AUParameterValueToLinear(float plain, const CAAUParameter* p) {
    return PlainToNormalized(p->mUnit, p->mMin, p->mMax, plain);
}

float AUParameterValueFromLinear(float normalized, const CAAUParameter* p) {
    return NormalizedToPlain(p->mUnit, p->mMin, p->mMax, normalized);
}
