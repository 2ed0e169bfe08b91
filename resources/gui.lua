-- Shared by every editor and run before the plug-in's own layout script: the fonts, the suite's
-- colours and small helpers. A skin may replace any of these globals.

function getFont()
    return { { name = "DejaVuSans.ttf", size = 12 } }
end

function getLabelFont()
    return { { name = "DejaVuSans.ttf", size = 10 } }
end

function getTextFieldFont()
    return { { name = "DejaVuSansMono.ttf", size = 11 }, { name = "DejaVuSans.ttf", size = 11 } }
end

-- Colours as {r, g, b, a}, 0..1.
suiteColours = {
    background = { 0.11, 0.12, 0.14, 1.0 },
    banner = { 0.9, 0.9, 0.9, 0.08 },
    bannerText = { 0.75, 0.78, 0.82, 1.0 },
    groupActive = { 0.45, 0.75, 1.0, 0.9 },
    groupInactive = { 0.42, 0.45, 0.5, 0.8 },
    labelBox = { 0.0, 0.0, 0.0, 0.0 },
    labelText = { 0.82, 0.84, 0.88, 1.0 },
}

-- The banner along the bottom edge and the suite's background and group colours.
function applySuiteLook()
    local c = suiteColours
    setBackgroundColour(c.background[1], c.background[2], c.background[3])
    setBannerPosition(8)
    setBannerColour(c.banner[1], c.banner[2], c.banner[3], c.banner[4])
    setBannerTextColour(c.bannerText[1], c.bannerText[2], c.bannerText[3], c.bannerText[4])
    setGroupActiveColour(c.groupActive[1], c.groupActive[2], c.groupActive[3], c.groupActive[4])
    setGroupInactiveColour(c.groupInactive[1], c.groupInactive[2], c.groupInactive[3], c.groupInactive[4])
end

-- A label in the suite's colours, centred on x with its top at y.
function suiteLabel(text, x, y)
    local l = label(text, x, y)
    local c = suiteColours
    l:setBackgroundColour(c.labelBox[1], c.labelBox[2], c.labelBox[3], c.labelBox[4])
    l:setForegroundColour(c.labelText[1], c.labelText[2], c.labelText[3], c.labelText[4])
    return l
end
