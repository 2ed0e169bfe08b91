#pragma once
// A description of one table parameter, made whenever a value has to be converted;
// interface elements keep copies of it.
#include "runtime/au/AudioUnitTypes.h"

class QndlAuBase;

class CAAUParameter {
public:
    CAAUParameter();
    // scope and element are accepted for the AudioUnit form and not looked at.
    CAAUParameter(QndlAuBase* plugin, long id, int scope = 0, int element = 0);

    float GetValue() const;
    // Limits plain to min..max and stores it through the plug-in; the two pointers are unused.
    void SetValue(void* listener, void* object, float plain);

    QndlAuBase* mPlugin;
    long mParameterID;
    char mName[52]; // UTF-8, at most 51 bytes and the NUL
    int32_t mUnit;
    float mMin;
    float mMax;
    float mDefault;
};

// The two conversions on a parameter's unit and range, for callers that have its table entry.
float PlainToNormalized(int32_t unit, float min, float max, float plain);
float NormalizedToPlain(int32_t unit, float min, float max, float normalized);
// Plain value in the parameter's unit -> the normalized value the host stores (not limited to 0..1).
float AUParameterValueToLinear(float plain, const CAAUParameter* parameter);
// Normalized value -> plain value in the parameter's unit.
float AUParameterValueFromLinear(float normalized, const CAAUParameter* parameter);
