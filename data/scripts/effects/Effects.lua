-- The effects scene of the sample base: a rocket from the headquarters to a
-- tapped building (and to one building on its own clock), a grenade arcing
-- to another, a marker that follows a mine and bobs, sparks from a particle
-- template, a looping hum that fades out, and a zoom that fades the clouds.
-- GameLogic starts it once the scene is ready; the HUD steps it.

Effects = {
    time = 0,
    running = false,
    objects = {},
    done = {},
}

local INFINITY = floatInfinity()
-- Above every building (their layers run to about 4600), below the clouds
-- (5999): the scene view draws the map's layers only.
local EFFECT_LAYER = 4800

-- The materials of the effects, made once: a rocket, a grenade, a marker,
-- a spark and the three cloud variants the idle description names.
local MATERIALS = {
    effect_rocket_1 = {Vec2(128, 32), 0xffff8020},
    effect_rocket_2 = {Vec2(128, 32), 0xffffb040},
    effect_rocket_3 = {Vec2(128, 32), 0xffff5010},
    effect_grenade = {Vec2(64, 64), 0xffff20ff},
    effect_marker = {Vec2(64, 64), 0xff30ffff},
    effect_spark = {Vec2(32, 32), 0xffc0ffff},
    idle_cloud_1 = {Vec2(260, 120), 0xfff0f0f0},
    idle_cloud_2 = {Vec2(320, 150), 0xffe8e8e8},
    idle_cloud_3 = {Vec2(200, 90), 0xfff8f8f8},
}

-- The boxes are made at the start, before the map atlas is loaded; once it
-- is, the effects draw its pictures ("pic_<name>") instead.
function Effects.makeMaterials()
    for _, name in ipairs(sortedKeys(MATERIALS)) do
        local m = MATERIALS[name]
        ScriptMaterials.make(name, m[1], m[2])
    end
    -- The rocket's flame flickers: its three frames there and back, made
    -- anew from the pictures when they have come since.
    local format = Material:get("pic_effect_rocket_1") and "pic_effect_rocket_%d" or "effect_rocket_%d"
    if Effects.rocketFrames and Effects.rocketFrames >= 0 and Effects.rocketFormat ~= format then
        AnimSprite:removeFramesStorage(Effects.rocketFrames)
        Effects.rocketFrames = nil
    end
    if not Effects.rocketFrames or Effects.rocketFrames < 0 then
        Effects.rocketFrames = createAnimFramesGroup(format, 1, 3, true)
        Effects.rocketFormat = format
        if Effects.rocketFrames < 0 then
            game_journal("no rocket frames: " .. getCreateAnimFramesGroupError())
        end
    end
end

-- The rocket's frame group holds its frames' materials: it goes with the
-- script state, before the atlas of its pictures is unloaded. A group
-- already emptied (its first frame no longer the rocket's) is left alone.
Effects.closer = newproxy(true)
getmetatable(Effects.closer).__gc = function()
    local frames = Effects.rocketFrames
    local first = frames and frames >= 0 and AnimSprite:getStorageFrame(frames, 0)
    if first and first:getName() == string.format(Effects.rocketFormat, 1) then
        AnimSprite:removeFramesStorage(frames)
    end
    Effects.rocketFrames = nil
end

-- An effect's picture, or its box where the atlas has none.
local function effectMaterial(name)
    return Material:get("pic_" .. name) or Material:get(name)
end

-- Every scene object the map makes, kept by its script table in the order
-- made. One that has ended is passed over, and left out of the list once
-- the list has doubled since it was last pruned: a base that runs long
-- makes and removes objects all the while (garbage, units), and the list
-- held every table it was ever given, and what those tables held.
local PRUNE_AT_LEAST = 64
local pruneAt = PRUNE_AT_LEAST
local function pruneEnded()
    local live = {}
    for _, o in ipairs(Effects.objects) do
        if not o.ended then
            live[#live + 1] = o
        end
    end
    -- A new list: a walk over the old one in progress goes on undisturbed.
    Effects.objects = live
    pruneAt = math.max(PRUNE_AT_LEAST, 2 * #live)
end

local createObject = LuaCreateGameObject
function LuaCreateGameObject(name, object)
    local o = createObject(name, object)
    if o then
        if #Effects.objects >= pruneAt then
            pruneEnded()
        end
        Effects.objects[#Effects.objects + 1] = o
    end
    return o
end

function MapObject:onGameSpriteFinish(gameSprite)
    game_journal("rocket reached " .. self.name)
end

-- A tap on a building sends a rocket there.
local singleTapped = MapObject.singleTapped
function MapObject:singleTapped()
    Effects.rocketTo(self)
    return singleTapped(self)
end

-- Objects of an earlier scene (a switch between the base's forms ends them)
-- are passed over.
local function find(typeName, except)
    for _, o in ipairs(Effects.objects) do
        if o.name == typeName and o ~= except and not o.ended then
            return o
        end
    end
end

local function anyOther(except)
    for _, o in ipairs(Effects.objects) do
        if o ~= except and o.name ~= "headquarters" and not o.ended then
            return o
        end
    end
end

local function sprite(material)
    local s = Sprite:create(effectMaterial(material), EFFECT_LAYER)
    return s
end

-- A rocket on a bowed flight from the headquarters, turned along its way;
-- the target hears of its arrival.
function Effects.rocketTo(target)
    local hq = find("headquarters")
    if not hq or not target or target == hq or (Effects.rocketFrames or -1) < 0 then
        return false
    end
    local anim = createAnimSprite(Effects.rocketFrames, EFFECT_LAYER, Vec2(0, 0))
    if not anim then
        return false
    end
    anim:setFrameRate(12)
    local gs = GameSprite_createFromAnimSprite(anim)
    if not gs then
        return false
    end
    gamesprite_setGameLuaObjectAsListener(gs, target.object)
    local start = hq.object:getGamePosition():getCenterPositionInPoints()
    gs:setFlag(32, true)
    gs:addAffector(createAdvancedRocketTrajectoryAffector(0, 2.5, 35, hq.object, Vec2(0, -30), target.object,
        Vec2(0, 0)))
    gs:addAffector(createRotateOnTrajectoryAffector(0, 2.5, 0, start))
    return true
end

-- A grenade lifted by 400 points at half its flight.
function Effects.grenadeTo(target)
    local hq = find("headquarters")
    if not hq or not target then
        return false
    end
    local gs = GameSprite_createFromSprite(sprite("effect_grenade"))
    if not gs then
        return false
    end
    return gs:addAffector(createGrenadeTrajectoryAffector(0, 2, -400, hq.object, Vec2(0, 0), target.object,
        Vec2(0, 0)))
end

-- A marker over a mine that bobs: the follow places it afresh each step,
-- the float adds to that.
function Effects.markMine()
    local mine = find("titan_mine") or anyOther(find("headquarters"))
    if not mine then
        return false
    end
    local gs = GameSprite_createFromSprite(sprite("effect_marker"))
    if not gs then
        return false
    end
    gs:setFlag(32, true)
    gs:addAffector(createFollowPositionAndLayerAffector(0, INFINITY, mine.object, Vec2(0, -160), 20))
    gs:addAffector(createFloatAffector(0, INFINITY, 1.5, 0, 80))
    Effects.marker = gs
    return true
end

-- Sparks on the particle queue: each obtained one draws its own velocity.
-- The template outlives a switch of the base's form, whose new start finds it.
function Effects.makeSparks()
    local t = GameSpriteTemplate:get("effect_sparks")
    if not t then
        t = createGameSpriteTemplateForParticle("effect_sparks", EFFECT_LAYER + 1)
        if t then
            t:addMaterial(effectMaterial("effect_spark"))
            t:addAffector(createRandomVelocityAffector(0, 1.5, Vec2(-300, -600), Vec2(600, 300), Vec2(0, 500),
                Vec2(0, 200), 0, 0))
        end
    end
    Effects.sparks = t
end

function Effects.burst(count)
    local hq = find("headquarters")
    if not hq or not Effects.sparks then
        return
    end
    local at = hq.object:getGamePosition():getCenterPositionInPoints()
    for i = 1, count do
        local gs = Effects.sparks:obtain()
        if gs then
            gs:setPosition(at)
        end
    end
end

-- A looping hum faded out over three seconds, then stopped.
function Effects.startHum()
    local snd = GameSound_create("effect_hum")
    if not snd then
        return false
    end
    snd:setLoop(true)
    snd:play()
    snd:addAffector(createVolumeAffector(1, 4, 1, 0))
    Effects.hum = snd
    return true
end

function Effects.stopHum()
    if Effects.hum then
        GameSound_remove(Effects.hum)
        Effects.hum = nil
    end
end

-- A zoom about the headquarters, at once as a wheel gives it: the clouds
-- fade as the scale grows (gone at a fifth of the range).
function Effects.zoom(scale)
    local hq = find("headquarters")
    if not scale or not hq then
        return
    end
    local at = camera_convertWorldToScreen(hq.object:getGamePosition():getCenterPositionInPoints())
    camera_setScale(scale, at, cameraqor.aForce)
end

-- The timeline, seconds after the scene is ready.
local STEPS = {
    {0.5, function() Effects.markMine() Effects.makeSparks() Effects.startHum() end},
    {1.0, function() Effects.rocketTo(anyOther(find("headquarters"))) end},
    {1.5, function() Effects.grenadeTo(anyOther(anyOther(find("headquarters")))) end},
    {2.0, function() Effects.burst(6) end},
    {3.0, function() Effects.burst(6) end},
    {6.0, function() Effects.stopHum() end},
    {9.0, function() Effects.zoom(Effects.scaleBefore + (camera_getMaxScale() - Effects.scaleBefore) * 0.2) end},
    {13.0, function() Effects.zoom(Effects.scaleBefore) end},
    {16.0, function() removeAllParticles() end},
}

-- The smallest scale, from the present scale and its percent of the range.
local function minScale()
    local s, p, max = camera_getScale(), camera_getScalePrc(), camera_getMaxScale()
    if p >= 1 then
        return s
    end
    return (s - p * max) / (1 - p)
end

-- The camera zoomed out over the headquarters, where the effects play and
-- the clouds show.
function Effects.lookAtHeadquarters()
    local hq = find("headquarters")
    if not hq then
        return
    end
    local scale = minScale()
    Effects.scaleBefore = scale
    camera_setScale(scale, Vec2(0, 0), cameraqor.aForce)
    local c = hq.object:getGamePosition():getCenterPositionInPoints()
    camera_setPos(c.x * scale, c.y * scale, cameraqor.aForce)
end

function Effects.start()
    Effects.makeMaterials()
    Effects.lookAtHeadquarters()
    Effects.time = 0
    Effects.done = {}
    Effects.running = true
end

function Effects.update(dt)
    if not Effects.running then
        return
    end
    Effects.time = Effects.time + dt
    for i, s in ipairs(STEPS) do
        if not Effects.done[i] and Effects.time >= s[1] then
            Effects.done[i] = true
            s[2]()
        end
    end
end

function Effects.stop()
    Effects.running = false
    Effects.stopHum()
    Effects.marker = nil
    Effects.sparks = nil
    Effects.objects = {}
end
