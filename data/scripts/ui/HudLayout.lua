-- Where the HUD's parts sit on the screen, and the parts that place
-- themselves: button grids that hand out slots, the status panel that shows
-- a shortened page of the base's description, and the result boxes that
-- stack the scenes' lines, newest first, cut at their foot. Only the
-- buttons take touches: the panels leave them to the map under them.
--
--   +--------+------------------------+----------------+
--   | status |                        |  button grid   |
--   |        |         the map        |                |
--   +--------+                        +----------------+
--   | results|                        |                |
--   |        +------------------------+----------------+
--   |        | tools and tip                           |
--   +--------+-----------------------------------------+
--   | deck selectors, two rows                         |
--   | (the engine's build-info line below)             |
--   +--------------------------------------------------+

HudLayout = {}

HudLayout.FONT = "Arial-BoldMT"
HudLayout.FONT_SIZE = 12
HudLayout.LINE_HEIGHT = 15
HudLayout.TEXT_COLOR = 0xffffffff

local MARGIN = 8
-- The engine's frame-rate line sits in the top left corner, its build-info
-- line along the bottom edge.
local TOP = 34
local BOTTOM = 20
local LEFT_WIDTH = 296
local BUTTON_SIZE = {x = 104, y = 26}
local BUTTON_GAP = 4
local GRID_COLUMNS = 4
local SELECTOR_HEIGHT = 22
local SELECTOR_GAP = 4
local SELECTORS_PER_ROW = 10
local TOOLS_HEIGHT = 46
local PADDING = 6
local RESULTS_LAYER = 1000
local RESULTS_LAYERS = 4

-- Materials are 0xAABBGGRR.
local PANEL_COLOR = {edge = 0xe0705030, fill = 0xb8281810}
local BUTTON_COLORS = {edge = 0xffc89050, fill = 0xff8a5a2a}

-- The regions at a screen size, in screen points.
function HudLayout.regions(screenSize)
    local r = {}
    local stripTop = screenSize.y - BOTTOM - 2 * SELECTOR_HEIGHT - SELECTOR_GAP
    r.strip = {x = MARGIN, y = stripTop, w = screenSize.x - 2 * MARGIN, h = 2 * SELECTOR_HEIGHT + SELECTOR_GAP}
    local leftBottom = stripTop - MARGIN
    local statusHeight = math.floor((leftBottom - TOP) * 0.5)
    r.status = {x = MARGIN, y = TOP, w = LEFT_WIDTH, h = statusHeight}
    r.results = {x = MARGIN, y = TOP + statusHeight + MARGIN, w = LEFT_WIDTH,
                 h = leftBottom - TOP - statusHeight - MARGIN}
    local right = MARGIN + LEFT_WIDTH + MARGIN
    r.tools = {x = right, y = stripTop - MARGIN - TOOLS_HEIGHT, w = screenSize.x - right - MARGIN, h = TOOLS_HEIGHT}
    local gridWidth = GRID_COLUMNS * (BUTTON_SIZE.x + BUTTON_GAP) - BUTTON_GAP
    r.grid = {x = screenSize.x - MARGIN - gridWidth, y = MARGIN, columns = GRID_COLUMNS}
    return r
end

-- ---- Backgrounds ------------------------------------------------------------------

local function partMaterials(prefix, colors)
    if not ScriptMaterials then
        return false
    end
    for _, suffix in ipairs({"lt", "ct", "rt", "lc", "c", "rc", "lb", "cb", "rb"}) do
        local colour = suffix == "c" and colors.fill or colors.edge
        if not ScriptMaterials.make(prefix .. suffix, Vec2(4, 4), colour) then
            return false
        end
    end
    return true
end

-- A nine-part background over the element, of the panel's or the button's colours.
function HudLayout.background(element, kind)
    local prefix = kind == "button" and "hud_button_" or "hud_panel_"
    if partMaterials(prefix, kind == "button" and BUTTON_COLORS or PANEL_COLOR) then
        element:scaledBg():setup(prefix .. "%s", false)
    end
end

-- A panel element at a region of its parent, with the panel background.
function HudLayout.panel(parent, name, region)
    local panel = UIElement_create(name, true)
    parent:addChild(panel)
    panel:setSize(Vec2(region.w, region.h))
    panel:setPosition(Vec2(region.x, region.y), true)
    HudLayout.background(panel, "panel")
    return panel
end

-- A text of the HUD's font, `lines` rows at most (0: as many as its height holds).
function HudLayout.text(parent, name, text, position, size, lines)
    local element = UIElement_create(name, true)
    parent:addChild(element)
    element:setSize(size)
    element:setPosition(position, true)
    local box = Vec2(size.x, lines and lines > 0 and -lines or size.y)
    element:text():setup(text, HudLayout.FONT, HudLayout.FONT_SIZE, HudLayout.TEXT_COLOR, box,
                         UIPText.cmDockLeftTop, 1, false, 0)
    return element
end

-- ---- Button grids -----------------------------------------------------------------

-- The grids by the name of the element that holds their buttons; each
-- hands out its slots row by row, in the order the buttons are added.
HudLayout.grids = {}

function HudLayout.reset()
    HudLayout.grids = {}
    HudLayout.boxes = {}
end

function HudLayout.setGrid(holder, x, y, columns)
    HudLayout.grids[holder:getCharName()] = {x = x, y = y, columns = columns, used = 0}
end

function HudLayout.nextSlot(holder, screenSize)
    local key = holder:getCharName()
    local grid = HudLayout.grids[key]
    if not grid then
        local g = HudLayout.regions(screenSize).grid
        grid = {x = g.x, y = g.y, columns = g.columns, used = 0}
        HudLayout.grids[key] = grid
    end
    local slot = grid.used
    grid.used = grid.used + 1
    return Vec2(grid.x + (slot % grid.columns) * (BUTTON_SIZE.x + BUTTON_GAP),
                grid.y + math.floor(slot / grid.columns) * (BUTTON_SIZE.y + BUTTON_GAP))
end

-- A button of the grid: its name as given, its label one line of whole words.
function HudLayout.button(holder, name, label, screenSize, colour)
    local button = UIElement_create(name, true)
    holder:addChild(button)
    local size = Vec2(BUTTON_SIZE.x, BUTTON_SIZE.y)
    button:setSize(size)
    button:setPosition(HudLayout.nextSlot(holder, screenSize), true)
    button:button():setStateInfo(0, "", Vec2(0, 0), Vec2(1, 1), colour)
    HudLayout.label(button, label, size)
    return button
end

-- A button's background and its label, centred. The label may wrap, so
-- that one too long for a line shows as taller than its button rather than
-- cut short.
function HudLayout.label(button, label, size)
    HudLayout.background(button, "button")
    local text = UIElement_create("label", true)
    button:addChild(text)
    text:setSize(size)
    text:setPosition(Vec2(0, 0), true)
    text:text():setup(label, HudLayout.FONT, HudLayout.FONT_SIZE, HudLayout.TEXT_COLOR, Vec2(size.x - 4, -3),
                      UIPText.cmDockCenter, 0, false, 0)
end

-- The deck selectors: two rows along the bottom, `index` 0 the first.
function HudLayout.selectorPlace(index, screenSize)
    local strip = HudLayout.regions(screenSize).strip
    local width = math.floor((strip.w - (SELECTORS_PER_ROW - 1) * SELECTOR_GAP) / SELECTORS_PER_ROW)
    local column = index % SELECTORS_PER_ROW
    local row = math.floor(index / SELECTORS_PER_ROW)
    return Vec2(strip.x + column * (width + SELECTOR_GAP), strip.y + row * (SELECTOR_HEIGHT + SELECTOR_GAP)),
           Vec2(width, SELECTOR_HEIGHT)
end

-- ---- The status panel -------------------------------------------------------------

-- "type [constant a/b]: level L at x,y" lines of one type become one line:
-- the type with its count and levels, or its one cell.
function HudLayout.shortenStatus(text)
    local out = {}
    local groups = {}
    for line in (text .. "\n"):gmatch("(.-)\n") do
        local name, level, x, y = line:match("^(%S+) %[.-%]: level (%d+) at (%d+),(%d+)$")
        if name then
            local group = groups[name]
            if not group then
                group = {name = name, count = 0, low = tonumber(level), high = tonumber(level), cell = x .. "," .. y}
                groups[name] = group
                out[#out + 1] = group
            end
            group.count = group.count + 1
            group.low = math.min(group.low, tonumber(level))
            group.high = math.max(group.high, tonumber(level))
        elseif line ~= "" then
            out[#out + 1] = line
        end
    end
    local lines = {}
    for _, item in ipairs(out) do
        if type(item) == "table" then
            local levels = item.low == item.high and ("L" .. item.low) or ("L" .. item.low .. "-" .. item.high)
            if item.count == 1 then
                lines[#lines + 1] = string.format("%s %s at %s", item.name, levels, item.cell)
            else
                lines[#lines + 1] = string.format("%s x%d %s", item.name, item.count, levels)
            end
        else
            lines[#lines + 1] = item
        end
    end
    return lines
end

-- About how many rows a line takes in the status panel's width.
local function rowsOf(line, width)
    local perRow = math.max(1, math.floor(width / 7))
    return math.max(1, math.ceil(#line / perRow))
end

-- The lines split into pages that fit `rows` rows of `width` points,
-- each page but a single one ending in its "page n/m" line.
function HudLayout.pages(lines, rows, width)
    local pages = {}
    local page, used = {}, 0
    local room = rows - 1
    for _, line in ipairs(lines) do
        local need = rowsOf(line, width)
        if used + need > room and #page > 0 then
            pages[#pages + 1] = page
            page, used = {}, 0
        end
        page[#page + 1] = line
        used = used + need
    end
    if #page > 0 or #pages == 0 then
        pages[#pages + 1] = page
    end
    if #pages > 1 then
        for i, p in ipairs(pages) do
            p[#p + 1] = string.format("page %d/%d", i, #pages)
        end
    end
    return pages
end

-- ---- Result boxes -----------------------------------------------------------------

-- The result box of a deck: a panel whose texts stack top down, the one
-- changed last first; what runs past its foot is clipped.
HudLayout.boxes = {}

function HudLayout.resultBox(holder, screenSize)
    local key = holder:getCharName()
    local box = HudLayout.boxes[key]
    if box then
        return box
    end
    local region = HudLayout.regions(screenSize).results
    local element = HudLayout.panel(holder, "results", region)
    -- The clip cuts a band of layers to the box: the box's own band, above
    -- the HUD's and below the popups'.
    element:setLayer(RESULTS_LAYER)
    element:clipRect():setup(RESULTS_LAYERS)
    box = {element = element, items = {}, width = region.w - 2 * PADDING, serial = 0}
    HudLayout.boxes[key] = box
    return box
end

-- A scene's text in its deck's result box; the position and size the scene
-- asks for are the box's to choose.
function HudLayout.resultText(holder, name, text, screenSize)
    local box = HudLayout.resultBox(holder, screenSize)
    local element = UIElement_create(name, true)
    box.element:addChild(element)
    element:setSize(Vec2(box.width, 0))
    element:text():setup(text, HudLayout.FONT, HudLayout.FONT_SIZE, HudLayout.TEXT_COLOR, Vec2(box.width, -40),
                         UIPText.cmParentFit, 1, false, 0)
    box.items[#box.items + 1] = {element = element, index = #box.items + 1, changed = 0, w = -1, h = -1}
    box.dirty = true
    return element
end

-- Stacks a box's texts, newest first: a text whose size changed since the
-- last look counts as changed now.
function HudLayout.arrange(box)
    local changed = box.dirty
    for _, item in ipairs(box.items) do
        local size = item.element:getSize()
        if size.x ~= item.w or size.y ~= item.h then
            item.w, item.h = size.x, size.y
            box.serial = box.serial + 1
            item.changed = box.serial
            changed = true
        end
    end
    if not changed then
        return
    end
    box.dirty = false
    local order = {}
    for _, item in ipairs(box.items) do
        order[#order + 1] = item
    end
    table.sort(order, function(a, b)
        if a.changed ~= b.changed then
            return a.changed > b.changed
        end
        return a.index < b.index
    end)
    local y = PADDING
    for _, item in ipairs(order) do
        item.element:setPosition(Vec2(PADDING, y), true)
        if item.h > 0 then
            y = y + item.h + PADDING
        end
    end
end

function HudLayout.arrangeAll()
    for _, key in ipairs(sortedKeys(HudLayout.boxes)) do
        HudLayout.arrange(HudLayout.boxes[key])
    end
end
