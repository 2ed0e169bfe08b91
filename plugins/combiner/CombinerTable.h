#pragma once
// A combiner's parameter table and value names, generated from its layout.
#include "plugins/combiner/CombinerLayout.h"
#include "runtime/au/AudioUnitTypes.h"

#include <cstddef>

namespace QndlTidelockCombiner {

class CombinerTable {
public:
    explicit CombinerTable(const CombinerLayout& layout);
    CombinerTable(const CombinerTable&) = delete;
    CombinerTable& operator=(const CombinerTable&) = delete;

    const QndlParamInfo* Infos() const { return m_infos; }
    // The value names of an enumerated parameter, or none.
    const QN::ValueStrings* ValueNames(int id) const;

private:
    static constexpr size_t kNameCapacity = 32; // bytes per generated name, NUL included

    void Set(int id, int32_t unit, float min, float max, float defaultValue);
    void Fixed(int id, const char* name, int32_t unit, float min, float max, float defaultValue);

    CombinerLayout m_layout;
    char m_names[kMaxCombinerParameters][kNameCapacity] = {};
    QndlParamInfo m_infos[kMaxCombinerParameters] = {};
    QN::ValueStrings m_inputThruNames;
    QN::ValueStrings m_inputNames;
};

} // namespace QndlTidelockCombiner
