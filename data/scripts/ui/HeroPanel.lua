-- The HUD's hero panel: the "heroes" button (second column, slot 5) opens
-- it, "close heroes" (slot 6) hides it. It shows each hero's level, grade,
-- repair and level-up progress and attack slot, the pad's defender, and has
-- one button per hero action: level up the tank, finish the killer's
-- repair, raise the tank's grade with cards, unlock the healer, put the
-- tank into the next free attack slot and put it on the hero pad. Each
-- action writes a journal line with its answer.

HeroPanel = {}

local ACTIONS = {
    {"hero_level_up", "level up"},
    {"hero_finish_repair", "finish repair"},
    {"hero_grade", "raise grade"},
    {"hero_unlock", "unlock healer"},
    {"hero_attack", "attack slot"},
    {"hero_pad", "hero to pad"},
}

local function heroLine(hero)
    local parts = {string.format("%s %d: level %d grade %d", hero:getTypeName(), hero:getType(), hero:getLevel(),
                                 hero:getGrade())}
    if hero:isLevelUpInProgress() then
        parts[#parts + 1] = string.format("level-up %d/%d s", hero:getLevelUpRemainedTime(),
                                          hero:getLevelUpTotalTime())
    end
    if hero:isRepairInProgress() then
        parts[#parts + 1] = string.format("repair %d s", hero:getRepairRemainedTime())
    end
    if hero:isEnabledForAttack(false) then
        parts[#parts + 1] = "slot " .. hero:getAttackSlotNumber(false)
    end
    if hero:isEnabledForDefense() then
        parts[#parts + 1] = "pad " .. hero:getHeroPadUID()
    end
    return table.concat(parts, ", ")
end

-- The scene's hero pad, as its map object was given it; nil when that
-- object belongs to a base that has gone.
local function firstPad()
    local pad = MapObject.heroPad
    if pad and pcall(pad.getUID, pad) then
        return pad
    end
    return nil
end

function HeroPanel.describe()
    local lines = {}
    for id = 0, StarBaseHelper:getHeroesCount() - 1 do
        lines[#lines + 1] = heroLine(StarBaseHelper:getHeroByID(id))
    end
    local inventory = StarBaseHelper:getHeroInventory()
    lines[#lines + 1] = string.format("free slot %d, healer cards %d", inventory:getFreeAttackerSlot(false),
                                      inventory:getHeroCardNum(2))
    local pad = firstPad()
    if pad then
        lines[#lines + 1] = string.format("pad %d: type %d, %d heroes, radius %g", pad:getUID(), pad:getHeroType(),
                                          pad:getHeroesSize(),
                                          heroPad_getdetectionRadius(pad:getBuildingType(), pad:getLevel()))
    end
    return table.concat(lines, "\n")
end

function HeroPanel.show()
    if HeroPanel.text then
        HeroPanel.text:text():change(HeroPanel.describe())
    end
end

function HeroPanel.open()
    if HeroPanel.panel or not HeroPanel.root then
        return
    end
    -- The panel takes the left column, over the status and the results; its
    -- buttons in two columns at its foot, its lines above them.
    local regions = HudLayout.regions(HeroPanel.screenSize)
    local area = {x = regions.status.x, y = regions.status.y, w = regions.status.w,
                  h = regions.results.y + regions.results.h - regions.status.y}
    local panel = HudLayout.panel(HeroPanel.root, "hero_panel", area)
    local rows = math.ceil(#ACTIONS / 2)
    local gridTop = area.h - 6 - rows * 30 + 4
    HudLayout.setGrid(panel, 6, gridTop, 2)
    for _, action in ipairs(ACTIONS) do
        HeroPanel.addButton(panel, action[1], action[2])
    end
    HeroPanel.text = HudLayout.text(panel, "hero_panel_text", "", Vec2(6, 6), Vec2(area.w - 12, gridTop - 12))
    HeroPanel.panel = panel
    HeroPanel.show()
    game_journal("hero panel: " .. string.gsub(HeroPanel.describe(), "\n", "; "))
end

function HeroPanel.close()
    if HeroPanel.panel then
        game_journal("hero panel closed: " .. string.gsub(HeroPanel.describe(), "\n", "; "))
        UIElement:remove(HeroPanel.panel)
    end
    HeroPanel.panel = nil
    HeroPanel.text = nil
end

local function tank()
    return StarBaseHelper:getHeroByType(0)
end

local DO = {
    hero_level_up = function()
        return StarBaseHelper:startLevelUp(0)
    end,
    hero_finish_repair = function()
        local hero = StarBaseHelper:getFirstHeroInRepair(1)
        return hero and hero:finishRepair()
    end,
    hero_grade = function()
        return tank():upgrade()
    end,
    hero_unlock = function()
        local healer = StarBaseHelper:getHeroInventory():unlockHero(2)
        return healer and healer:getTypeName()
    end,
    hero_attack = function()
        local slot = StarBaseHelper:getHeroInventory():getFreeAttackerSlot(false)
        return tank():setToAttack(false, slot, true) and slot
    end,
    hero_pad = function()
        local pad = firstPad()
        return pad and pad:setHero(0)
    end,
}

-- True when `name` is one of the panel's buttons; a button inside the
-- panel comes with its path, whose last part names it.
function HeroPanel.onButtonClicked(name)
    name = string.match(name, "([%w_]+)$") or name
    if name == "heroes" then
        HeroPanel.open()
        return true
    elseif name == "heroes_close" then
        HeroPanel.close()
        return true
    end
    local action = DO[name]
    if not action then
        return false
    end
    game_journal(string.format("hero action %s: %s", name, tostring(action())))
    HeroPanel.show()
    return true
end

function HeroPanel.attach(root, screenSize, addButton, addText)
    HeroPanel.root = root
    HeroPanel.screenSize = screenSize
    HeroPanel.addButton = addButton
    HeroPanel.addText = addText
    addButton(root, "heroes", "heroes", screenSize.x - 352, 16 + 64 * 5)
    addButton(root, "heroes_close", "close heroes", screenSize.x - 352, 16 + 64 * 6)
end

function HeroPanel.detach()
    HeroPanel.panel = nil
    HeroPanel.text = nil
    HeroPanel.root = nil
end
