-- Default MIDI script of every Tidelock plug-in, run when no user script named "midi.lua"
-- exists in ~/.local/share/Quendel/<plug-in name>/Scripts/. Other user scripts there run after it.
--
-- It maps the sustain pedal (CC 64) to indicator 0 of the plug-in's interface, so a layout
-- can show whether the pedal is down. Copy it to your Scripts folder as "midi.lua" to change it.

local kSustainPedal = 64

requestCC(kSustainPedal, function(channel, controller, value)
    -- Pedal values 64..127 mean down.
    setGUIBoolValue(0, value >= 64)
end)
