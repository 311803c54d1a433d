-- Defensive towers in battle. In an attack each tower's map object creates
-- its kind's logic, binds the building and the game-state tower, and
-- configures range, dead zone, DPS, cycle and target type from the tower
-- parameters; the logic chooses targets, turns the turret and fires, and
-- calls back here: the bullets are drawn from "spawnBulletEffects" and
-- flown every frame, and the kinds' effects are journalled (each the first
-- few times, then counted for "tw log").

Towers = {
    -- Journal lines of one kind of event per tower, at most.
    NOTES_PER_EVENT = 2,
    -- Turret frames per direction and the visual levels drawn.
    FRAMES = 3,
    LEVELS = 2,
    -- Seconds the multi-rocket takes to prepare its launcher.
    PREPARE_TIME = 0.6,
    -- How far a tower picture's roof rises over its footprint's middle (this
    -- share of a half cell's width per footprint cell), and how far a turret
    -- picture's foot lies below the turret's middle.
    ROOF_RISE = 0.24,
    TURRET_FOOT = 4,
    -- The drawn side of a shot by its material, seen from the map's usual distance.
    SHOT_SIDES = {tower_bullet = 40, tower_lightning = 48, pic_shot = 36},
    -- Event counts by name, for the scene's log.
    counts = {},
    -- Towers by building uid.
    byUID = {},
}

local function note(text)
    GameEvents.write("towers " .. text)
end

-- The kinds: the creator, the attack sound, whether the turret turns, the
-- cycle (seconds between shots) and the kind's own settings.
local KINDS = {
    gatling = {creator = "createGatlingUpdateLogic", sound = "tower_gatling_shot", looped = true, rotate = true,
               cycle = 0.5},
    rocket = {creator = "createRocketLauncherUpdateLogic", sound = "tower_rocket_shot", rotate = true, cycle = 1.5,
              setup = function(l, p)
                  l:setBulletSpeed(math.max(p.speed, 1))
                  l:setShootingAnimationTotalTime(0.5)
              end},
    multi = {creator = "createMultiRocketUpdateLogic", sound = "tower_rocket_shot", rotate = false, cycle = 2.0,
             setup = function(l, p)
                 l:setTimeToTarget(1.0)
                 l:setSplashRange(math.max(p.splash, 2))
                 l:setShootingAnimationTotalTime(0.6)
             end},
    antiair = {creator = "createAntiAirUpdateLogic", sound = "tower_rocket_shot", rotate = true, cycle = 1.0,
               setup = function(l, p)
                   l:setBulletSpeed(math.max(p.speed, 1))
                   l:setSplashRange(p.splash)
               end},
    tesla = {creator = "createTeslaUpdateLogic", sound = "tower_tesla_zap", rotate = false, cycle = 1.5,
             setup = function(l, p)
                 l:setLightningsDelays(0.3, 0.2)
                 l:setAdditionalAttackRange(3)
             end},
    plasma = {creator = "createPlasmaUpdateLogic", sound = "tower_plasma_shot", rotate = true, cycle = 1.2,
              setup = function(l, p)
                  l:setBulletSpeed(math.max(p.speed, 1))
                  l:setAppearDelay(1.5)
              end},
}

-- Building type names by kind: the ground type, its antimatter and space types.
local KIND_BY_NAME = {}
for kind, names in pairs({
    gatling = {"gattling_tower", "am_gattling_tower", "space_sb_gattling_tower"},
    rocket = {"rocket_launcher", "am_rocket_launcher", "space_sb_rocket_launcher"},
    multi = {"multi_rocket", "am_multi_rocket", "space_sb_multi_rocket"},
    antiair = {"anti_aircraft_tower", "am_anti_aircraft_tower", "space_sb_anti_aircraft_tower"},
    tesla = {"tesla_tower", "am_tesla_tower", "space_sb_tesla_tower"},
    plasma = {"plasma_tower", "am_plasma_tower", "space_sb_plasma_tower"},
}) do
    for _, name in ipairs(names) do
        KIND_BY_NAME[name] = kind
    end
end

function Towers.kindOf(name)
    return KIND_BY_NAME[name]
end

local function count(event)
    Towers.counts[event] = (Towers.counts[event] or 0) + 1
end

-- Journals an event of a tower its first few times; every one is counted.
local function event(tower, name, text)
    count(name)
    tower.noted = tower.noted or {}
    local n = (tower.noted[name] or 0) + 1
    tower.noted[name] = n
    if n <= Towers.NOTES_PER_EVENT then
        note(string.format("%s %d %s", tower.kind, tower.buildingUID or 0, text))
    end
end

local function targetName(t)
    if not t then
        return "none"
    end
    if t.buildingUID then
        return "b" .. t.buildingUID
    end
    return tostring(t.uid or t.name)
end

-- The turret frames ("tower_turret_<level>_<direction>_<frame>", turning
-- kinds; "tower_fixed_<level>_<frame>" for the others), the shadows
-- ("tower_shadow_<level>_<direction>", 0 without turning), the bullets:
-- the map atlas's pictures, and boxes of a colour for any it lacks.
local function ensure(name, size, color)
    if not Material:get(name) then
        ScriptMaterials.make(name, size, color)
    end
end

local function makeMaterials()
    if Towers.materialsMade then
        return
    end
    Towers.materialsMade = true
    for level = 1, Towers.LEVELS do
        for frame = 0, Towers.FRAMES - 1 do
            local shade = 0x60 + 0x30 * frame
            ensure(string.format("tower_fixed_%d_%d", level, frame), Vec2(18, 18), 0xff000000 + shade * 0x10000 + 0x3060)
            for direction = 1, 8 do
                ensure(string.format("tower_turret_%d_%d_%d", level, direction, frame), Vec2(10 + direction, 18),
                       0xff000000 + shade * 0x100 + 0x20 * direction)
            end
        end
        for direction = 0, 8 do
            ensure(string.format("tower_shadow_%d_%d", level, direction), Vec2(22, 10), 0xff101010)
        end
    end
    ensure("tower_bullet", Vec2(6, 6), 0xff40f0ff)
    ensure("tower_lightning", Vec2(8, 8), 0xffffff60)
    ScriptMaterials.make("tower_plate", Vec2(26, 8), 0xff404040)
end

-- The parameters of the tower's type and level ("towers" config), with
-- the kind's cycle.
local function parameters(building, kind)
    local t, l = building:getBuildingType(), building:getLevel()
    return {
        range = BaseTower:getInfo_maxDist(t, l),
        deadZone = BaseTower:getInfo_minDist(t, l),
        dps = BaseTower:getInfo_DPS(t, l),
        target = BaseTower:getInfo_targetType(t, l),
        speed = BaseTower:getInfo_shotSpeed(t, l),
        splash = BaseTower:getInfo_splashSize(t, l),
        cycle = KINDS[kind].cycle,
    }
end

-- Makes the tower's logic on its map object `mo` (in an attack); false
-- for a building that is no tower.
function Towers.attach(mo)
    local kind = mo.building and Towers.kindOf(mo.name)
    if not kind then
        return false
    end
    makeMaterials()
    local entry = KINDS[kind]
    local logic = mo.object[entry.creator](mo.object)
    if not logic then
        note(string.format("%s %d: no room for its logic", kind, mo.buildingUID))
        return false
    end
    mo.kind = kind
    mo.towerLogic = logic
    -- The building view takes the damage as every building's logic does.
    mo.logic = logic:asBuildingUpdateLogic()
    mo.logic:setBuildingUID(mo.buildingUID)
    logic:setGameAPIBaseObjectUniqueID(mo.buildingUID)
    local p = parameters(mo.building, kind)
    logic:setAttackRange(p.range)
    logic:setDeadZone(p.deadZone)
    logic:setDPS(p.dps)
    logic:setAttackCycleTime(p.cycle)
    logic:setTargetType(p.target)
    if entry.setup then
        entry.setup(logic, p)
    end
    logic:setCanRotate(entry.rotate)
    -- The turret stands on the picture's roof, which rises with the footprint.
    local offset = Vec2(0, -8)
    if mo.pictured then
        local side = Building:getInfo_sizeOnMap(mo.building:getBuildingType())
        offset = Vec2(0, -Towers.ROOF_RISE * getCellSizes().x * side - Towers.TURRET_FOOT)
    end
    if entry.rotate then
        logic:configureAnimation("tower_turret_%d_%d_%%d", "tower_shadow_%d_%d", offset, 8, Towers.FRAMES - 1, 0.5)
    else
        logic:configureAnimation("tower_fixed_%d_%%d", "tower_shadow_%d_%d", offset, 8, Towers.FRAMES - 1, 0.5)
    end
    logic:configureAttackSound(entry.sound, entry.looped == true)
    logic:setNeedExternalUpdate(true)
    logic:createSprites()
    mo.bullets = {}
    Towers.byUID[mo.buildingUID] = mo
    note(string.format("%s %d: range %g, dead zone %g, dps %g, cycle %g, target %d, direction %d", kind,
                       mo.buildingUID, p.range, p.deadZone, p.dps, p.cycle, p.target, logic:getDirection()))
    return true
end

-- A tower's building fell: the logic stops for good.
function Towers.onFallen(mo)
    if mo.towerLogic and not mo.fallen then
        mo.fallen = true
        mo.towerLogic:setDestroyed()
        for _, b in ipairs(mo.bullets or {}) do
            b.sprite:destroy()
        end
        mo.bullets = {}
        note(string.format("%s %d falls after %d shots", mo.kind, mo.buildingUID, mo.shots or 0))
    end
end

-- The turret and its shadow follow the tower's footprint (the logic makes
-- them before the building has its place), the turret a layer over the
-- tower's picture.
local updateSprite = MapObject.updateSprite
function MapObject:updateSprite()
    updateSprite(self)
    if self.towerLogic and not self.fallen then
        self.towerLogic:updateSpritePosition(self.object:getGamePosition():getZ() + 1)
    end
end

-- ---- The tower logic's calls into its map object

function MapObject:getVisualLevel()
    return math.min(Towers.LEVELS, self.building and self.building:getLevel() or 1)
end

function MapObject:createPlateIfEmpty()
    if not self.plate then
        self.plate = Sprite.create(Material:get("tower_plate"), 0)
    end
end

function MapObject:updatePlatePosition()
    if self.plate then
        local gpos = self.object:getGamePosition()
        self.plate:setPosFromCenter(gpos:getCenterPositionInPoints())
        self.plate:setLayer(gpos:getZ() - 1)
    end
end

function MapObject:destroyPlate()
    if self.plate then
        self.plate:destroy()
        self.plate = nil
    end
end

-- A bullet sprite that flies from the turret to the target in `flight`
-- seconds; the tower's map object keeps it until it lands.
local function launch(self, flight, target, material)
    local gpos = self.object:getGamePosition()
    local sprite = Sprite.create(Material:get(material), gpos:getZ() + 5)
    if not sprite then
        return
    end
    local side = Towers.SHOT_SIDES[material]
    if side then
        sprite:setSize(Vec2(side, side))
    end
    local from = gpos:getCenterPositionInPoints()
    sprite:setPosFromCenter(from)
    self.bullets = self.bullets or {}
    self.bullets[#self.bullets + 1] = {sprite = sprite, from = from, target = target, flight = math.max(flight, 0.05),
                                      t = 0}
end
Towers.launch = launch

-- The tower's bullets fly on by `dt`; one whose target is gone, or that
-- has arrived, ends.
function Towers.flyBullets(mo, dt)
    local kept = {}
    for _, b in ipairs(mo.bullets or {}) do
        b.t = b.t + dt
        local to = b.target and b.target.object and not b.target.ended and b.target.object:getCenterPosition()
        if b.t >= b.flight or not to then
            b.sprite:destroy()
        else
            local at = b.target.object:getGamePosition():getCenterPositionInPoints()
            local k = b.t / b.flight
            b.sprite:setPosFromCenter(Vec2(b.from.x + (at.x - b.from.x) * k, b.from.y + (at.y - b.from.y) * k))
            kept[#kept + 1] = b
        end
    end
    mo.bullets = kept
end

function MapObject:spawnBulletEffects(flight, target, rotation)
    self.shots = (self.shots or 0) + 1
    event(self, "shot", string.format("fires at %s, direction %d, flight %.2f s", targetName(target),
                                      self.towerLogic:getDirection(), flight))
    launch(self, flight, target, "tower_bullet")
end

function MapObject:startShootFx(turret)
    event(self, "shootFx", "flashes")
end

function MapObject:startHitAnimation(target)
    self.shots = (self.shots or 0) + 1
    event(self, "hit", string.format("hits %s, direction %d", targetName(target), self.towerLogic:getDirection()))
end

function MapObject:startAppearAnimation(turret, shadow)
    event(self, "appear", "appears")
    self.towerLogic:startAppearTowerSprite()
end

function MapObject:startedAttack(turret)
    self.shots = (self.shots or 0) + 1
    event(self, "attack", "charges")
end

function MapObject:startFirstLightningFx(target)
    event(self, "lightning", "strikes " .. targetName(target))
end

function MapObject:startSmallChildLightningFx(main, target)
    event(self, "chain", string.format("chains from %s to %s", targetName(main), targetName(target)))
    if main and main.object and target and target.object then
        launch(self, 0.2, target, "tower_lightning")
    end
end

function MapObject:prepareForAttack()
    if self.towerLogic then
        self.towerLogic:setPrepareForAttackState(1)
        self.preparing = Towers.PREPARE_TIME
        event(self, "prepare", "prepares")
    end
end

function MapObject:setupIdleState()
    if self.towerLogic then
        self.towerLogic:setPrepareForAttackState(1)
        self.towerLogic:setPrepareForAttackState(0)
        event(self, "idle", "goes idle")
    end
end

function MapObject:onCritDamage()
    event(self, "crit", "takes a critical hit")
end

-- A tower under an EMP block or a hack is marked: the other technology
-- does not take it meanwhile.
local MARKS = {addEmpBlock = {"empBlocked", true}, removeEmpBlock = {"empBlocked", nil},
               addHacking = {"hacked", true}, removeHacking = {"hacked", nil}}
for _, name in ipairs({"addEmpBlock", "removeEmpBlock", "addHacking", "removeHacking", "absorbDamageFromTarget",
                       "tryToUseReflectionArtifact", "startQuantumFX", "startDurability"}) do
    MapObject[name] = function(self)
        local mark = MARKS[name]
        if mark then
            self[mark[1]] = mark[2]
        end
        event(self, name, name)
    end
end

-- Every frame (the building logic's external update): the bullets fly and
-- the multi-rocket's launcher gets ready.
function MapObject:externalUpdate(dt)
    if self.preparing then
        self.preparing = self.preparing - dt
        if self.preparing <= 0 then
            self.preparing = nil
            self.towerLogic:setPrepareForAttackState(2)
            event(self, "prepared", "is prepared")
        end
    end
    Towers.flyBullets(self, dt)
end

-- The damage every tower hit reports, by building type.
function onAnalyticsReceiveDamage(damage, buildType)
    Towers.damage = (Towers.damage or 0) + damage
    count("damage")
end

-- "towers: 6, shots 12, ..." and one line per tower, for the scene's log.
function Towers.describe()
    local lines = {}
    local total = 0
    for _, uid in ipairs(sortedKeys(Towers.byUID)) do
        local mo = Towers.byUID[uid]
        total = total + (mo.shots or 0)
        if mo.ended then
            lines[#lines + 1] = string.format("%s %d: gone with its scene", mo.kind, uid)
        else
            lines[#lines + 1] = string.format("%s %d: shots %d, targets avg %.2f, direction %d, active %s", mo.kind,
                                              uid, mo.shots or 0, mo.towerLogic:getTargetsAvg(),
                                              mo.towerLogic:getDirection(),
                                              tostring(mo.towerLogic:isActive() and not mo.fallen))
        end
    end
    local events = {}
    for _, name in ipairs(sortedKeys(Towers.counts)) do
        events[#events + 1] = name .. " " .. Towers.counts[name]
    end
    table.insert(lines, 1, string.format("towers: %d, shots %d, damage %d (%s)", #lines, total,
                                         math.floor(Towers.damage or 0), table.concat(events, ", ")))
    return lines
end

-- A new scene forgets the last one's towers.
function Towers.reset()
    Towers.byUID, Towers.counts, Towers.damage = {}, {}, 0
end
