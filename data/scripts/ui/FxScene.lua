-- The appearance effects and the base's border view, a deck of its own
-- ("fx"): "fx upgrade" blinks the headquarters as a finished upgrade does
-- and a rectangle emitter throws sparks around it; "fx banner" fades a
-- banner in and out through a sequence; "fx pulse" pulses a marker over the
-- mine through a loop; "fx beam" stretches a beam between two buildings;
-- "fx border" shows where the base is (the ground border fades in, holds
-- and fades out). Placing a moved building shows the border too. On the
-- space form ("fx space" switches there and back) the frame around the
-- square fades in while a platform is selected ("fx platform" selects one,
-- "fx none" lets it go). "fx sattack" leaves for a space attack, whose
-- zones appear along the platforms; "fx zones" starts the battle, taps then
-- choose zones (journalled through "spawnSelectedSpaceZone"), and at the
-- limit the rest vanish; "fx home" goes back.

require("map/MapObject")
require("effects/Effects")
require("battle/Attack")
require("ui/DeckColumn")

FxScene = {}

local INFINITY = floatInfinity()
local LAYER = 4800  -- over the buildings, under the clouds

local MATERIALS = {
    fx_banner = {Vec2(420, 90), 0xffffd040},
    fx_marker = {Vec2(56, 56), 0xffff4080},
    fx_beam = {Vec2(64, 12), 0xff40e0ff},
    fx_spark = {Vec2(18, 18), 0xffffff80},
    -- One overlay tile of the space spawn zones: a 2 x 2 cell diamond's box.
    platform_spawn_zone = {Vec2(140, 82), 0xffffffff},
}

-- The border's look: 2 s shown, a green fill under a brighter outline.
local BORDER_SECONDS = 2
local BORDER_FILL = 0xff30ff60
local BORDER_LINE = 0xffa0ffb0

local function note(text)
    GameEvents.write("fx scene " .. text)
end

function FxScene.makeMaterials()
    for name, m in pairs(MATERIALS) do
        ScriptMaterials.make(name, m[1], m[2])
    end
end

-- GameLogicInit makes the effects' materials; these come with them.
local makeEffectMaterials = Effects.makeMaterials
function Effects.makeMaterials()
    makeEffectMaterials()
    FxScene.makeMaterials()
end

local function objectNamed(name, except)
    for _, o in ipairs(Effects.objects) do
        if o.name == name and o ~= except and not o.ended then
            return o
        end
    end
end

local function anyBuilding(except)
    for _, o in ipairs(Effects.objects) do
        if o ~= except and o.building and not o.ended and o.name ~= "space_platform" then
            return o
        end
    end
end

local function centreOf(o)
    return o.object:getGamePosition():getCenterPositionInPoints()
end

local function effectSprite(material, at)
    local s = Sprite:create(Material:get(material), LAYER)
    if s and at then
        local size = s:getSize()
        s:setPosition(Vec2(at.x - size.x / 2, at.y - size.y / 2))
    end
    return s
end

-- ---- The border view

-- Every building is in sight: the border counts what the scripts do not hide.
function MapObject:isHidden()
    return false
end

function FxScene.showBorder(why)
    starbase_border_setup(BORDER_SECONDS, BORDER_FILL, BORDER_LINE, 1)
    starbase_border_recreate()
    starbase_border_show()
    note("border shown: " .. why)
end

-- A building established on another cell than before was placed (a move
-- gives its cells back first, so the last established cell is kept here).
local establishHere = MapObject.establishHere
function MapObject:establishHere()
    local before = self.fxPlacedAt
    establishHere(self)
    local now = self.established
    self.fxPlacedAt = now and Vec2(now.x, now.y) or before
    if before and now and (before.x ~= now.x or before.y ~= now.y) and self.building then
        FxScene.showBorder(string.format("%s placed at %d,%d", self.name, now.x, now.y))
    end
end

-- The space attack's zones: how many are chosen of how many allowed.
function spawnSelectedSpaceZone(count, limit)
    GameEvents.write(string.format("space zones selected %d of %d", count, limit))
end

-- ---- The effects

-- A finished upgrade: the building blinks for a second and a half while a
-- rectangle emitter throws sparks around it for a second.
function FxScene.upgradeDone()
    local b = objectNamed("headquarters") or anyBuilding()
    if not b then
        return false
    end
    local gs = GameSprite_createFromExternallyManagedSprite(b.sprite)
    if not gs then
        return false
    end
    gs:addAffector(createBlinkAffector(0, 1.5, 0.35, 1, 0.15))
    local sparks = GameSpriteTemplate:get("fx_sparks")
    if not sparks then
        sparks = createGameSpriteTemplate("fx_sparks", LAYER + 2)
        if sparks then
            sparks:addMaterial(Material:get("fx_spark"))
            sparks:addAffector(createAlphaAffector(0, 0.6, 1, 0))
            sparks:addAffector(createScaleAffector(0, 0.6, Vec2(1, 1), Vec2(2.5, 2.5)))
        end
    end
    if sparks then
        local emitter = GameSprite_createFromSprite(effectSprite("fx_spark", centreOf(b)))
        if emitter then
            emitter:addAffector(createSetVisibleAffector(0, false))
            emitter:addAffector(createRectEmitterAffector(0, 1, sparks, 0.04, 0.02, Vec2(0, -40), Vec2(220, 120),
                LAYER + 2, 2, 0, 45))
        end
    end
    note("upgrade of " .. b.name .. " blinks")
    return true
end

-- A banner fades in, and a sequence fades it out two seconds later.
function FxScene.banner()
    local hq = objectNamed("headquarters") or anyBuilding()
    if not hq then
        return false
    end
    local at = centreOf(hq)
    local gs = GameSprite_createFromSprite(effectSprite("fx_banner", Vec2(at.x, at.y - 260)))
    if not gs then
        return false
    end
    gs:setFlag(32, true)
    gs:addAffector(createAlphaAffector(0, 0.5, 0, 1))
    gs:addAffector(createSequenceAffector(2, createAlphaAffector(0, 0.5, 1, 0), 0.5, createSetVisibleAffector(0, false)))
    note("banner fades in")
    return true
end

-- A marker over the mine that pulses twice a second, for ever.
function FxScene.pulse()
    local mine = objectNamed("titan_mine") or anyBuilding()
    if not mine then
        return false
    end
    local gs = GameSprite_createFromSprite(effectSprite("fx_marker"))
    if not gs then
        return false
    end
    gs:setFlag(32, true)
    gs:addAffector(createFollowPositionAndLayerAffector(0, INFINITY, mine.object, Vec2(0, -140), 30))
    gs:addAffector(createLoopAnotherAffector(0, 0.5, 0, createScalePulseAffector(0, 0.5, Vec2(1, 1),
        Vec2(1.6, 1.6), 0.5)))
    gs:addAffector(createRandomRotateAffector(0, 4, 0, 6.28))
    FxScene.marker = gs
    note("marker pulses over " .. mine.name)
    return true
end

-- A beam from the headquarters to another building for three seconds.
function FxScene.beam()
    local a = objectNamed("headquarters") or anyBuilding()
    local b = anyBuilding(a)
    if not a or not b then
        return false
    end
    local gs = GameSprite_createFromSprite(effectSprite("fx_beam"))
    if not gs then
        return false
    end
    gs:setFlag(32, true)
    gs:addAffector(createStretchSpriteBetweenPointsWithOverlapAffector(0, 3, a.object, Vec2(0, -60), Vec2(20, 0),
        b.object, Vec2(0, -40), Vec2(20, 0)))
    gs:addAffector(createAlphaAffectorSineStyle(0, 3, 0, 0.5, 9))
    note("beam from " .. a.name .. " to " .. b.name)
    return true
end

-- ---- The space frame

function FxScene.selectPlatform()
    local p = objectNamed("space_platform")
    if not p then
        note("no platform on the scene")
        return false
    end
    input_selectObject(p.object)
    note("platform selected")
    return true
end

local leaveFor = DeckColumn.leaveFor

-- The shuttle that carries the army to a space base, if the base has one.
local function shuttleUID()
    local shuttle = StarBaseHelper:getBuildingAtIndex(Building.btSpaceShuttle, 0)
    return shuttle and shuttle:getUID() or 0
end

local ACTIONS = {
    fx_upgrade = FxScene.upgradeDone,
    fx_banner = FxScene.banner,
    fx_pulse = FxScene.pulse,
    fx_beam = FxScene.beam,
    fx_border = function() FxScene.showBorder("asked") end,
    fx_space = function()
        note("form switched: " .. tostring(toggleSpaceStarBase()))
    end,
    fx_platform = FxScene.selectPlatform,
    fx_none = function()
        input_unselectObject()
        note("selection cleared")
    end,
    -- A space attack: its zones appear when the scene is up; "fx zones"
    -- starts the battle and lets taps choose zones.
    fx_sattack = function()
        Attack.scripted = false
        note("space attack sent: " ..
             tostring(leaveFor(function() return requestSpaceStarBaseForAttack("space-enemy", shuttleUID()) end)))
    end,
    fx_zones = function()
        StarBaseHelper:startPreview()
        note("to battle: " .. tostring(StarBaseHelper:goToBattle()))
        input_setTechType(-1)
        input_setSpawnType(5000)
    end,
    fx_home = function()
        input_setSpawnType(-1)
        StarBaseHelper:finishBattle("fx_end")
        Attack.scripted = true
        note("home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
}

local BUTTONS = {
    {"fx_upgrade", "fx upgrade"}, {"fx_banner", "fx banner"}, {"fx_pulse", "fx pulse"}, {"fx_beam", "fx beam"},
    {"fx_border", "fx border"}, {"fx_space", "fx space"}, {"fx_platform", "fx platform"}, {"fx_none", "fx none"},
    {"fx_sattack", "fx sattack"}, {"fx_zones", "fx zones"}, {"fx_home", "fx home"},
}

function FxScene.onButtonClicked(name)
    return DeckColumn.click(ACTIONS, name)
end

function FxScene.attach(root, screenSize, addButton, addText)
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
end

function FxScene.detach()
end
