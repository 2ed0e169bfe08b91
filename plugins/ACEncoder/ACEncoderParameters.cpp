/*
 * Builds the encoders' parameter table once, at the first call, and hands out a pointer to it. One
 * fixed entry comes first, followed by a block of four for each channel, so a shorter table for
 * fewer channels is simply its beginning.
 */
#include "plugins/ACEncoder/ACEncoderParameters.h"

#include "runtime/au/ParameterTableBuilder.h"

namespace QndlTidelockACEncoder {

namespace {

struct Table : QN::ParameterTableBuilder<TableSize(kMaxChannels)> {
    Table() {
        Fixed(kOSCPortOffset, "OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0);
        static const char* const kSuffixes[kMaxChannels] = {"L", "R", "3", "4", "5", "6"};
        // Ids are 1 + 4 * c + offset: channel 2 takes 9 to 12, and the last channel ends at 24,
        // which fills TableSize(6) = 25 exactly.
        for (int c = 0; c < kMaxChannels; ++c) {
            const char* suffix = kSuffixes[c];
            Name(ChannelParameter(c, kEnable), "Enable %s", suffix);
            Set(ChannelParameter(c, kEnable), kAudioUnitParameterUnit_Boolean, 0, 1, 0);
            Name(ChannelParameter(c, kInputPolarity), "Input Polarity %s", suffix);
            Set(ChannelParameter(c, kInputPolarity), kAudioUnitParameterUnit_Indexed, 0, 1, 0);
            Name(ChannelParameter(c, kMinOutputLevel), "Min Output Level %s", suffix);
            Set(ChannelParameter(c, kMinOutputLevel), kAudioUnitParameterUnit_Generic, 0, 1, 0);
            Name(ChannelParameter(c, kMaxOutputLevel), "Max Output Level %s", suffix);
            Set(ChannelParameter(c, kMaxOutputLevel), kAudioUnitParameterUnit_Generic, 0, 1, 1);
        }
    }
};

// Indexed by InputPolarity, so the order must match that enum.
const char* const kPolarities[] = {"Bipolar", "Unipolar"};

} // namespace

const QndlParamInfo* ACEncoderParameterTable() {
    static const Table table;
    return table.infos;
}

const QndlPreset qnPresets[1] = {{"Defaults", 0, nullptr}};
const QN::ValueStrings kPolarityNames = QN::MakeValueStrings(kPolarities);

} // namespace QndlTidelockACEncoder
