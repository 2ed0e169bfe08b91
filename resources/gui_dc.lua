-- The DC editor: two channels, each with its output, multiplier, input and smoothing controls.

local kWidth, kHeight = 520, 280
local kKnob = 48

function getWindowSize()
    return kWidth, kHeight
end

-- One channel's controls: parameter name stem, caption, column, row.
local kControls = {
    { "Output Positive", "Positive", 1, 1 },
    { "Output Symmetric", "Symmetric", 2, 1 },
    { "Multiplier", "Multiplier", 3, 1 },
    { "Input Add", "Add In", 1, 2 },
    { "Input Multiply", "Multiply In", 2, 2 },
    { "Smoothing", "Smoothing", 3, 2 },
}

local function knobCorner(left, column, row)
    return left + 20 + (column - 1) * 72, 168 - (row - 1) * 96
end

function createUI()
    applySuiteLook()
    local channels = { { "Left", "L", 30 }, { "Right", "R", 280 } }
    -- Groups and labels first, then the knobs.
    for _, channel in ipairs(channels) do
        local g = group(channel[1], { 26, 10, 10, 10 })
        for _, c in ipairs(kControls) do
            local x, y = knobCorner(channel[3], c[3], c[4])
            g:add(suiteLabel(c[2], x + kKnob / 2, y - 4))
        end
        channel.group = g
    end
    for _, channel in ipairs(channels) do
        for _, c in ipairs(kControls) do
            local x, y = knobCorner(channel[3], c[3], c[4])
            channel.group:add(knob(c[1] .. " " .. channel[2], x, y, kKnob))
        end
    end
end
