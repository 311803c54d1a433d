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
-- limit the rest vanish; "fx shade" makes the next tap land a marine on a
-- chosen zone, whose shade trails it (the pair journalled as they walk);
-- "fx home" goes back.

require("map/MapObject")
require("effects/Effects")
require("battle/Attack")
require("battle/Units")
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
    -- The shaded marine walks as two frames, and stands as two others.
    fx_walker_1 = {Vec2(24, 24), 0xff40c0ff},
    fx_walker_2 = {Vec2(24, 24), 0xff80e0ff},
    fx_stander_1 = {Vec2(24, 24), 0xffffc040},
    fx_stander_2 = {Vec2(24, 24), 0xffffe080},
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

-- ---- The shade

-- The shaded marine is the scene's own: it walks towards the cell SHADE_WALK
-- further along the strip it landed on (its path stops within its range of
-- it) and stands there. Its shade walks the same path a little slower (the
-- marine makes 2 cells, about 80 points, a second), so it falls behind on
-- the way and catches up where the marine stands. It lives SHADE_SECONDS;
-- the journal follows the pair for less, by the HUD's steps (one a frame,
-- on its own half-speed clock): every SHADE_NOTE_EVERY steps, for
-- SHADE_TRACK_STEPS steps, while both sprites surely live.
local SHADE_SPEED = Vec2(66, 66)
local SHADE_SECONDS = 6
local SHADE_TRACK_STEPS = 24
local SHADE_NOTE_EVERY = 3
local SHADE_ALPHA = 0.5
local SHADE_WALK = Vec2(3, 0)
-- The marine's sprite sits this far above its centre, and so does the shade.
local BODY_OFFSET = Vec2(0, -6)

local function framesGroup(format)
    local id = createAnimFramesGroup(format, 1, 2, false)
    if id < 0 then
        note("no frames for " .. format .. ": " .. getCreateAnimFramesGroupError())
    end
    return id
end

-- The two frames groups, made once their materials are there.
local function shadeFrames()
    if not FxScene.walkFrames or FxScene.walkFrames < 0 or FxScene.standFrames < 0 then
        FxScene.walkFrames = framesGroup("fx_walker_%d")
        FxScene.standFrames = framesGroup("fx_stander_%d")
    end
    return FxScene.walkFrames >= 0 and FxScene.standFrames >= 0
end

local function pointText(p)
    return string.format("%d,%d", math.floor(p.x + 0.5), math.floor(p.y + 0.5))
end

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

-- The marine stops looking for targets: it walks the strip and stands.
local function walkTheStrip(unit)
    unit.target, unit.attacking, unit.retryIn = nil, false, nil
    function unit.onDestinationReached(self)
        if self.sprite then
            self.sprite:changeFrames(FxScene.standFrames, false)
        end
        note(string.format("unit %d stands at %s", self.uid, cellText(self.path:getPosition())))
    end
    function unit.onDestinationFailed(self)
        note(string.format("unit %d cannot walk the strip", self.uid))
    end
    local from = unit.path:getPosition()
    local to = Vec2(from.x + SHADE_WALK.x, from.y + SHADE_WALK.y)
    note(string.format("unit %d walks from %s to %s: %s", unit.uid, cellText(from), cellText(to),
                       tostring(unit.path:gotoPos(to))))
end

-- The unit's plain sprite gives way to an animated one, which the shade
-- dresses as and whose frames it takes at each waypoint.
function FxScene.giveShade(unit)
    if not unit or unit.ended or not shadeFrames() then
        return false
    end
    local body = createAnimSprite(FxScene.walkFrames, 0, Vec2(0, 0))
    if not body then
        return false
    end
    if unit.sprite then
        unit.logic:removeSpriteFromUpdateList(unit.sprite)
        unit.sprite:destroy()
    end
    unit.sprite = body
    body:setFrameRate(4)
    unit.logic:addSpriteToUpdateList(body, BODY_OFFSET, 2, false, true)
    local ghost = createAnimSprite(FxScene.walkFrames, 0, Vec2(0, 0))
    local gs = ghost and GameSprite_createFromAnimSprite(ghost)
    local shade = gs and createFollowShadeAffector(0, SHADE_SECONDS, body, SHADE_SPEED, unit.object, BODY_OFFSET)
    if not shade then
        note(string.format("no shade for unit %d", unit.uid))
        return false
    end
    -- The shade dresses as the marine first; the alpha after it makes it a ghost.
    gs:setFlag(32, true)
    gs:addAffector(shade)
    gs:addAffector(createAlphaAffector(0, SHADE_SECONDS, SHADE_ALPHA, SHADE_ALPHA))
    FxScene.shaded = {unit = unit, body = body, ghost = ghost, steps = 0}
    note(string.format("shade follows unit %d from %s", unit.uid, pointText(centreOf(unit))))
    walkTheStrip(unit)
    return true
end

-- Every few steps: where the shade is, how far behind its marine, and which
-- frames each shows.
function FxScene.trackShade()
    local t = FxScene.shaded
    if not t then
        return
    end
    if t.unit.ended then
        note(string.format("shade's unit %d ended", t.unit.uid))
        FxScene.shaded = nil
        return
    end
    t.steps = t.steps + 1
    if t.steps % SHADE_NOTE_EVERY == 0 then
        local unitAt, shadeAt = t.body:getCenter(), t.ghost:getCenter()
        local gap = math.sqrt((unitAt.x - shadeAt.x) ^ 2 + (unitAt.y - shadeAt.y) ^ 2)
        note(string.format("shade at %s, %d behind unit %d at %s; frames %s of %s", pointText(shadeAt),
            math.floor(gap + 0.5), t.unit.uid, pointText(unitAt),
            t.ghost:getFrameStorageId() == FxScene.standFrames and "standing" or "walking",
            t.body:getFrameStorageId() == FxScene.standFrames and "standing" or "walking"))
    end
    if t.steps >= SHADE_TRACK_STEPS then
        FxScene.shaded = nil
    end
end

-- HUD steps the effects every frame of a ready scene: the shade's journal
-- goes with them, and ends with the scene.
local updateEffects = Effects.update
function Effects.update(dt)
    updateEffects(dt)
    FxScene.trackShade()
end

local stopEffects = Effects.stop
function Effects.stop()
    FxScene.shaded = nil
    FxScene.shadeNext = false
    stopEffects()
end

-- With "fx shade" the next marine the touch input lands gets the shade.
local spawnOneUnit = spawnUnit
function spawnUnit(unitType, cell, release)
    local before = #Units.order
    spawnOneUnit(unitType, cell, release)
    if FxScene.shadeNext and #Units.order > before then
        FxScene.shadeNext = false
        FxScene.giveShade(Units.order[#Units.order])
    end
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
    -- The next tap on a chosen zone lands a marine, which a shade trails.
    fx_shade = function()
        input_setTechType(-1)
        input_setSpawnType(units.utMarine)
        FxScene.shadeNext = true
        note("a shaded marine lands at the next tap")
    end,
    fx_home = function()
        input_setSpawnType(-1)
        FxScene.shadeNext = false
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
-- The column beside it: what the space attack's taps land.
local SPACE_BUTTONS = {
    {"fx_shade", "fx shade"},
}

function FxScene.onButtonClicked(name)
    return DeckColumn.click(ACTIONS, name)
end

function FxScene.attach(root, screenSize, addButton, addText)
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
    DeckColumn.addButtons(root, {x = screenSize.x - 176, y = screenSize.y}, addButton, SPACE_BUTTONS)
end

function FxScene.detach()
end
