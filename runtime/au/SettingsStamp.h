#pragma once
// What a plug-in's block-rate set-up was last made from: the settings generation of its layer
// (QndlAuBase::SettingsGeneration), or nothing yet. Owned by the audio thread.
#include <cstdint>

namespace QN {

class SettingsStamp {
public:
    // True when the set-up is to be made again: nothing held yet, or generation differs from the
    // one held; the stamp then holds generation. Read the generation before the parameters, so
    // that a change landing while they are read moves it again and is seen at the next block.
    bool Renew(uint32_t generation) {
        if (m_held && generation == m_generation)
            return false;
        m_generation = generation;
        m_held = true;
        return true;
    }
    // Nothing held: the next Renew answers true (after initialize()).
    void Forget() { m_held = false; }

private:
    uint32_t m_generation = 0;
    bool m_held = false;
};

} // namespace QN
