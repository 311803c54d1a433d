-- A small panel over the HUD with the base's drones: how many work and how
-- many are free, and each additional drone with its end (or "for good").
-- The construction buttons open it; its "close" button hides it.

DronesPanel = {}

local PANEL_COLOR = 0xc0202830
local CLOSE_COLOR = 0xff3a6ea5
local PANEL_SIZE = Vec2(330, 120)

-- "drones: 3 of 5 free, 2 busy" then one line per additional drone.
function DronesPanel.describe()
    if StarBaseHelper:getMode() == StarBase.numModes then
        return ""
    end
    local all = StarBaseHelper:getDronsCountWithAdditional()
    local free = StarBaseHelper:getFreeDronsCountWithAdditional()
    local lines = {string.format("drones: %d of %d free, %d busy, pods %d", free, all, all - free,
                                 StarBaseHelper:getDronsCount())}
    for i = 0, StarBaseHelper:getAdditionalDronesCount() - 1 do
        local ends = StarBaseHelper:getAdditionalDroneEndTimestamp(i)
        local left = ends >= 0 and string.format("%d s left", math.max(ends - tools_getServerTime(), 0)) or "for good"
        lines[#lines + 1] = string.format("additional %d: %s", StarBaseHelper:getAdditionalDroneUID(i), left)
    end
    return table.concat(lines, "\n")
end

function DronesPanel.refresh()
    if DronesPanel.text then
        DronesPanel.text:text():change(DronesPanel.describe())
    end
end

function DronesPanel.show()
    if DronesPanel.root then
        DronesPanel.root:setVisible(true)
        DronesPanel.refresh()
    end
end

function DronesPanel.hide()
    if DronesPanel.root then
        DronesPanel.root:setVisible(false)
    end
end

-- Just above the HUD's tools line, right of the HUD's text and clear of the
-- headquarters, which the construction scene taps while the panel shows
-- (the panel takes the touches over it); hidden until a construction
-- button opens it.
function DronesPanel.attach(root, screenSize)
    local panel = UIElement_create("drones_panel", true)
    root:addChild(panel)
    panel:setSize(PANEL_SIZE)
    panel:setPosition(Vec2(screenSize.x - 560, screenSize.y - 160 - PANEL_SIZE.y), true)
    panel:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), PANEL_COLOR)
    HudLayout.background(panel, "panel")
    local text = UIElement_create("drones_text", true)
    panel:addChild(text)
    text:setSize(Vec2(PANEL_SIZE.x - 16, PANEL_SIZE.y - 8))
    text:setPosition(Vec2(8, 4), true)
    text:text():setup("", HudLayout.FONT, HudLayout.FONT_SIZE, HudLayout.TEXT_COLOR,
                      Vec2(PANEL_SIZE.x - 96, PANEL_SIZE.y - 8), UIPText.cmDockLeftTop, 1, false, 0)
    local close = UIElement_create("drones_close", true)
    panel:addChild(close)
    close:setSize(Vec2(72, 32))
    close:setPosition(Vec2(PANEL_SIZE.x - 80, PANEL_SIZE.y - 40), true)
    close:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), CLOSE_COLOR)
    HudLayout.label(close, "close", Vec2(72, 32))
    DronesPanel.root = panel
    DronesPanel.text = text
    panel:setVisible(false)
end

function DronesPanel.detach()
    DronesPanel.root = nil
    DronesPanel.text = nil
end
