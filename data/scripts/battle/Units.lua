-- Battle units and drones. The touch input calls the globals below to spawn
-- where the player touched ("spawnUnit", "spawnSpecialUnit", "spawnHero")
-- and to tell its refusals; each spawn is a scene object "battle_unit" with
-- a path and a listed unit logic. A unit walks to the target its logic
-- chooses, and there damages the building through the building's logic on
-- a fixed cycle until it falls, then looks for the next. Towers hit the
-- nearest attacker through the unit's logic, whose intake applies shields
-- and buffs before "receiveDamage" takes the health and reports the hit.
-- On the own base a drone flies from the drone pod to each building that is
-- being upgraded. Everything the units do is journalled.

Units = {
    -- Seconds between two hits of a unit at its target, and of a tower.
    HIT_INTERVAL = 0.5,
    TOWER_INTERVAL = 1.0,
    TOWER_RANGE = 8,
    TOWER_DAMAGE = 15,
    -- Seconds a scripted tower's shot is seen flying to its target.
    SHOT_FLIGHT = 0.3,
    -- Seconds before a unit whose walk failed looks again.
    RETRY_AFTER = 1.0,
    -- The shield each marine arms; it comes on with the first hit.
    SHIELD_TIME = 2.0,
    -- By unit type: damage per hit, cells per second, attack range, the
    -- priority building group (0 none, 1 resources, 2 towers, 3 walls).
    TYPES = {
        [units.utMarine] = {damage = 40, speed = 2.0, range = 1.5, group = 0, color = 0xff40c0ff},
        [units.utRider] = {damage = 60, speed = 3.0, range = 1.5, group = 1, color = 0xff40ffc0},
        [units.utRoboMine] = {damage = 400, speed = 2.5, range = 0.5, group = 3, color = 0xff4040ff},
        [units.utHelicopter] = {damage = 50, speed = 2.5, range = 2, group = 2, flying = true, color = 0xffffc040},
    },
    DEFAULT_TYPE = {damage = 30, speed = 2.0, range = 1.5, group = 0, color = 0xffc0c0c0},
    -- Living units by uid, in spawn order in `order`.
    byUID = {},
    order = {},
    drones = {},
    messages = {},
}

local function note(text)
    GameEvents.write("units " .. text)
end

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

local function typeInfo(unitType)
    return Units.TYPES[unitType] or Units.DEFAULT_TYPE
end

local function inAttack()
    local mode = StarBaseHelper:getMode()
    return mode == StarBase.modeAttack or mode == StarBase.modeReplay
end

-- In a replay the record moves the units and sets their health
-- (battle/Replay): they neither look for targets nor hit.
local function inReplay()
    return StarBaseHelper:getMode() == StarBase.modeReplay
end
Units.inReplay = inReplay

-- A message the player sees, and the journal line behind it.
local function message(text)
    Units.messages[#Units.messages + 1] = text
    note("message: " .. text)
    if Units.text then
        Units.text:text():change(text)
    end
end

-- The pictures of the unit types in the map atlas (a disc with a nose
-- that looks along the sprite's angle), and their drawn side.
local PICTURES = {
    [units.utMarine] = "pic_unit_marine", [units.utRider] = "pic_unit_rider",
    [units.utRoboMine] = "pic_unit_robomine", [units.utHelicopter] = "pic_unit_helicopter",
}
Units.SIDE = 80

-- The picture of the kind and type, or a box of the type's colour where
-- the atlas has none.
local function materialFor(kind, unitType, color)
    local picture = kind == "battle_drone" and "pic_unit_drone" or PICTURES[unitType] or "pic_unit_other"
    return Material:get(picture) or ScriptMaterials.make("unit_" .. kind .. "_" .. tostring(unitType), Vec2(12, 12), color)
end

-- ---- Health bars: a dark bar over a unit or hero, with the share of the
-- health left drawn in green, then yellow, then red. Both sprites are
-- listed on the unit's logic, so they walk with it; the share's sprite is
-- listed anew, left-aligned, when its width changes.

HealthBar = {WIDTH = 64, HEIGHT = 12, RISE = 54,
             FILLS = {{0.5, 0xff40d050}, {0.25, 0xff30c0e0}, {0, 0xff3030e0}}}

local function barMaterial(name, color)
    return ScriptMaterials.make(name, Vec2(4, 4), color)
end

-- The bar over `u` (a table with `logic`), `rise` points above its centre.
function HealthBar.attach(u, rise)
    local back = barMaterial("health_bar_back", 0xd0101010)
    if not back then
        return
    end
    u.barBack = Sprite:create(back, 0)
    u.barRise = rise or HealthBar.RISE
    if u.barBack then
        u.barBack:setSize(Vec2(HealthBar.WIDTH, HealthBar.HEIGHT))
        u.logic:addSpriteToUpdateList(u.barBack, Vec2(0, -u.barRise), 4, false, false)
    end
end

-- The fill's colour for a share of the health.
local function fillMaterial(share)
    for i, fill in ipairs(HealthBar.FILLS) do
        if share > fill[1] or i == #HealthBar.FILLS then
            return barMaterial("health_bar_fill_" .. i, fill[2])
        end
    end
end

-- Redraws the share when it changed by a whole point of the bar.
function HealthBar.show(u)
    if not u.barBack or u.barHidden or u.ended or not u.maxHealth or not u.health then
        return
    end
    local inner = HealthBar.WIDTH - 4
    local share = math.max(0, math.min(1, u.health / math.max(1, u.maxHealth)))
    local width = math.floor(inner * share + 0.5)
    if width == u.barWidth then
        return
    end
    u.barWidth = width
    if u.barFill then
        u.logic:removeSpriteFromUpdateList(u.barFill)
        u.barFill:destroy()
        u.barFill = nil
    end
    local material = width > 0 and fillMaterial(share)
    u.barFill = material and Sprite:create(material, 0)
    if u.barFill then
        u.barFill:setSize(Vec2(width, HealthBar.HEIGHT - 4))
        u.logic:addSpriteToUpdateList(u.barFill, Vec2(-(inner - width) / 2, -u.barRise), 5, false, false)
    end
end

function HealthBar.hide(u)
    u.barHidden = true
    for _, key in ipairs({"barBack", "barFill"}) do
        if u[key] then
            u[key]:setVisible(false)
        end
    end
end

function HealthBar.destroy(u)
    for _, key in ipairs({"barBack", "barFill"}) do
        if u[key] then
            u[key]:destroy()
            u[key] = nil
        end
    end
end

-- ---- The unit's script table

Unit = {}
Unit.__index = Unit

local createObject = LuaCreateGameObject
function LuaCreateGameObject(name, object)
    if name == "battle_unit" or name == "battle_drone" or name == "units_driver" then
        return setmetatable({name = name, object = object}, Unit)
    end
    return createObject and createObject(name, object)
end

-- Units and the driver are no touch targets: a tap over them spawns.
function Unit:getInside(point)
    return false
end

function Unit:isProxy()
    return true
end

function Unit:getType()
    return self.name
end

function Unit:getPriorityBuildingGroup()
    return self.info and self.info.group or 0
end

function Unit:getUnitCType()
    return self.unitType or units.numUnitTypes
end

function Unit:getHealth()
    return self.health or 0
end

function Unit:getMaxHealth()
    return self.maxHealth or 0
end

-- The target's table for the journal: "b<uid>" for a building.
local function targetName(t)
    if not t then
        return "none"
    end
    return t.buildingUID and ("b" .. t.buildingUID) or t.name
end

-- Chooses the target and walks to it; with nothing left, the unit stands.
function Unit:seekTarget()
    self.attacking = false
    if inReplay() then
        return
    end
    self.target = self.logic:findClosestTarget(self.info.range)
    if not self.target then
        note(string.format("%d: no target left", self.uid))
        return
    end
    local ok = self.path:gotoTarget(self.target.object)
    note(string.format("%d goes to %s: %s", self.uid, targetName(self.target), tostring(ok)))
    if not ok then
        self:onDestinationReached()
    end
end

local function targetStands(t)
    return t and not t.ended and t.building and t.building:getHealth() > 0
end

function Unit:onDestinationReached()
    if self.name == "battle_drone" then
        note(string.format("drone at %s", cellText(self.path:getPosition())))
        return
    end
    if targetStands(self.target) then
        self.attacking = true
        self.sinceHit = Units.HIT_INTERVAL
        note(string.format("%d reached %s", self.uid, targetName(self.target)))
    else
        self:seekTarget()
    end
end

function Unit:onDestinationFailed()
    note(string.format("%d cannot reach %s", self.uid, targetName(self.target)))
    self.retryIn = Units.RETRY_AFTER
end

function Unit:onRotationIndexChanged(degrees)
    if self.sprite then
        self.sprite:setAngle(degrees)
    end
end

function Unit:onMakeHeal(dt)
end

-- A hit the intake let through: the health drops and the record hears it.
function Unit:receiveDamage(damage, attacker)
    -- A replayed shot's hit is in the record already (replay_receiveDamage).
    if inReplay() or not self.health or self.health <= 0 then
        return false
    end
    local before = self.health
    self.health = math.max(0, self.health - damage)
    local percent = (before - self.health) * 100 / math.max(1, self.maxHealth)
    StarBaseHelper:hitUnit(self.uid, percent)
    note(string.format("%d takes %g from %s, health %g", self.uid, damage, targetName(attacker), self.health))
    if self.health <= 0 then
        self:die()
    end
    return true
end

function Unit:die()
    note(string.format("%d falls", self.uid))
    self.logic:setState(UnitUpdateLogic.stateDead)
    self.logic:removeAllSpritesFromUpdateList()
    if self.sprite then
        self.sprite:setVisible(false)
    end
    HealthBar.hide(self)
    Units.byUID[self.uid] = nil
end

-- The buffs, the shields and a tower's critical hit are journalled as they come.
for _, name in ipairs({"onAddBuff", "onRemoveBuff", "onUpdateBuff", "onShieldActivated", "onShieldIsOver",
                       "onCritDamage"}) do
    Unit[name] = function(self, ...)
        local parts = {}
        for i = 1, select("#", ...) do
            parts[#parts + 1] = tostring(select(i, ...))
        end
        note(string.format("%s %s %s", tostring(self.uid), name, table.concat(parts, " ")))
    end
end

-- The army's artifacts, asked by the unit logic when a hit lands: the
-- quantum artifact may let the unit slip the hit (the sample army's never
-- does), the reflection artifact sends part of it back (noted only).
function Unit:tryToUseQuantumArtifact()
    note(string.format("%s tries its quantum artifact", tostring(self.uid)))
    return false
end

function Unit:tryToUseReflectionArtifact(damage, attacker)
    note(string.format("%s reflects part of %s", tostring(self.uid), tostring(damage)))
end

function Unit:destroy()
    self.ended = true
    if Units.driver == self then
        Units.driver = nil
    end
    if self.path then
        self.path:destroy()
        self.path = nil
    end
    if self.sprite then
        self.sprite:destroy()
        self.sprite = nil
    end
    HealthBar.destroy(self)
end

-- ---- Making units

-- A scene object with its path, its logic and one sprite.
function Units.make(kind, unitType, cell, listed)
    local object = createGameObject(kind)
    local self = object and object:getLuaObj()
    if not self then
        return nil
    end
    local info = typeInfo(unitType)
    self.unitType = unitType
    self.info = info
    self.path = createPath(cell, info.speed, math.floor(info.range + 0.5),
                           info.flying and pathFinder.kFlyWalker or pathFinder.kDefaulWalker, object)
    self.path:setAttackRange(info.range)
    if kind == "battle_drone" then
        self.logic = object:createDronUpdateLogic(self.path)
    else
        self.logic = object:createUnitUpdateLogic(self.path, listed)
        self.uid = self.logic:getUID()
        self.path:setUnitID(self.uid)
        self.logic:setIsEnemy(true)
        self.logic:setIsFlying(info.flying == true)
        self.logic:setTargetType(info.flying and 2 or 0)
    end
    object:getGamePosition():setPosFromCenter(cell)
    local material = materialFor(kind, unitType, info.color)
    if material then
        self.sprite = Sprite:create(material, 0)
        self.sprite:setSize(Vec2(Units.SIDE, Units.SIDE))
        self.logic:addSpriteToUpdateList(self.sprite, Vec2(0, -14), 2, false, false)
    end
    if kind == "battle_unit" then
        HealthBar.attach(self)
    end
    return self
end

-- A spawn the battle's script made itself: the unit logic for it, whose id
-- must be the spawn's uid.
function Units.adopt(unitType, cell, uid)
    local self = Units.make("battle_unit", unitType, cell, true)
    if not self then
        return nil
    end
    if self.uid ~= uid then
        note(string.format("unit id %d for the spawn of uid %d", self.uid, uid))
    end
    self.maxHealth = math.max(1, UnitsHelper:getUnitHealth(unitType, StarBaseHelper:getAllUnitLevel(unitType)))
    self.health = self.maxHealth
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    note(string.format("%d: type %d at %s (scripted)", self.uid, unitType, cellText(cell)))
    self:seekTarget()
    return self
end

-- The touch input's spawn of one unit of a type at a cell.
function spawnUnit(unitType, cell, release)
    if not StarBaseHelper:spawnUnitAll(unitType, cell, false) then
        note(string.format("spawn of %d at %s refused", unitType, cellText(cell)))
        return
    end
    local self = Units.make("battle_unit", unitType, cell, true)
    if not self then
        return
    end
    local level = StarBaseHelper:getAllUnitLevel(unitType)
    self.maxHealth = math.max(1, UnitsHelper:getUnitHealth(unitType, level))
    self.health = self.maxHealth
    if unitType == units.utMarine then
        self.logic:setupShield(Units.SHIELD_TIME)
    end
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    note(string.format("%d: type %d at %s%s", self.uid, unitType, cellText(cell), release and "" or " (held)"))
    self:seekTarget()
end

-- One unit of the special army's group.
function spawnSpecialUnit(army, group, cell)
    if not StarBaseHelper:spawnMercs(group, cell) then
        note(string.format("mercenary of group %d refused", group))
        return
    end
    local unitType = StarBaseHelper:getMercUnitType(group)
    local self = Units.make("battle_unit", unitType, cell, true)
    if not self then
        return
    end
    self.maxHealth = math.max(1, UnitsHelper:getUnitHealth(unitType, StarBaseHelper:getMercUnitLevel(group)))
    self.health = self.maxHealth
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    note(string.format("%d: mercenary of army %d group %d at %s", self.uid, army, group, cellText(cell)))
    self:seekTarget()
end

-- A hero joins the record; until heroes fight it walks as a unit, so the
-- battle's ids and the session's records stay in step.
function spawnHero(heroType, cell)
    if not StarBaseHelper:spawnHero(heroType, cell) then
        note("hero " .. heroType .. " refused")
        return
    end
    local self = Units.make("battle_unit", units.utMarine, cell, true)
    self.maxHealth, self.health = 300, 300
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    note(string.format("%d: hero %d at %s", self.uid, heroType, cellText(cell)))
    self:seekTarget()
end

function useTech(techType, point)
    note("technology " .. techType .. ": " .. tostring(StarBaseHelper:getAttackInfoPtr():techUse(0, 0, posToCell(point))))
end

-- The refusals, each once per touch. In battle the touch input asks the
-- wrong-state question before every spawn; only outside it is it a refusal.
function spawnUnitWrongState()
    if not StarBaseHelper:inBattle() then
        message("not now: the battle has not started")
    end
end

function spawnUnitEmptyUnitGroups()
    message("no units of that kind left")
end

function spawnUnitWrongPlace()
    message("units cannot land there")
end

function spawnHeroTeleport()
    message("heroes land outside the teleport")
end

function useTechEmptyTechGroups()
    message("no technology of that kind left")
end

function setHQRangeEnabled(on)
    note("headquarters range " .. tostring(on))
end

TechnologyHelper = TechnologyHelper or {}
TechnologyHelper.untouch = TechnologyHelper.untouch or function(point, cell)
    note("technology aim let go at " .. cellText(cell))
end

-- The robomine's path while a finger holds: a marker on the cell it would
-- land on, journalled when the cell changes.
RobomineTrajectory = {}
function RobomineTrajectory.showAtCell(cell)
    if not RobomineTrajectory.sprite then
        local m = materialFor("robomine_path", 0xc04040ff)
        RobomineTrajectory.sprite = m and Sprite:create(m, 9000)
    end
    if RobomineTrajectory.sprite then
        RobomineTrajectory.sprite:setVisible(true)
        RobomineTrajectory.sprite:setPosFromCenter(cellToPos(cell))
    end
    -- Journalled by whole cells: the finger moves by fractions.
    local whole = Vec2(math.floor(cell.x + 0.5), math.floor(cell.y + 0.5))
    local last = RobomineTrajectory.cell
    if not last or last.x ~= whole.x or last.y ~= whole.y then
        RobomineTrajectory.cell = whole
        note("robomine path at " .. cellText(whole))
    end
end

-- The marker goes with the scene: nothing else owns its sprite.
function RobomineTrajectory.destroy()
    if RobomineTrajectory.sprite then
        RobomineTrajectory.sprite:destroy()
        RobomineTrajectory.sprite = nil
    end
    RobomineTrajectory.cell = nil
end

function RobomineTrajectory.hide()
    if RobomineTrajectory.sprite then
        RobomineTrajectory.sprite:setVisible(false)
    end
    if RobomineTrajectory.cell then
        note("robomine path hidden")
    end
    RobomineTrajectory.cell = nil
end

-- ---- The driver: the units' hit cycles, the towers' fire and the drones,
-- on a timed-events updater.

local function towers()
    local list = {}
    for _, uid in ipairs(sortedKeys((MapObject and MapObject.buildings) or {})) do
        local b = MapObject.buildings[uid]
        -- Towers with a logic of their own fire through it (battle/Towers).
        if b.logic and not b.towerLogic and b.building and b.name == "gattling_tower" and b.building:getHealth() > 0 then
            list[#list + 1] = b
        end
    end
    return list
end

local function distance(a, b)
    return math.sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2)
end

function Unit:driveUnit(dt)
    if self.retryIn then
        self.retryIn = self.retryIn - dt
        if self.retryIn <= 0 then
            self.retryIn = nil
            self:seekTarget()
        end
        return
    end
    if not self.attacking then
        return
    end
    if not targetStands(self.target) then
        self:seekTarget()
        return
    end
    self.sinceHit = self.sinceHit + dt
    if self.sinceHit >= Units.HIT_INTERVAL then
        self.sinceHit = self.sinceHit - Units.HIT_INTERVAL
        StarBaseHelper:unitAttack(self.uid)
        self.target.logic:receiveDamage(self.info.damage, self)
        if not targetStands(self.target) then
            note(string.format("%d destroyed %s", self.uid, targetName(self.target)))
            self:seekTarget()
        end
    end
end

function Units.towersFire(dt)
    Units.sinceTowers = (Units.sinceTowers or 0) + dt
    if Units.sinceTowers < Units.TOWER_INTERVAL then
        return
    end
    Units.sinceTowers = 0
    for _, tower in ipairs(towers()) do
        local centre = tower.object:getCenterPosition()
        local best, bestD
        for _, u in ipairs(Units.order) do
            if Units.byUID[u.uid] then
                local d = distance(u.object:getCenterPosition(), centre)
                if d <= Units.TOWER_RANGE and (not bestD or d < bestD) then
                    best, bestD = u, d
                end
            end
        end
        if best then
            -- The shot is seen flying; the hit lands at once, as before.
            if Towers and Towers.launch then
                Towers.launch(tower, Units.SHOT_FLIGHT, best, "pic_shot")
            end
            best.logic:receiveDamage(Units.TOWER_DAMAGE, tower)
        end
    end
end

-- A drone for every building being upgraded, from the first drone pod.
function Units.sendDrones()
    local pod
    for _, uid in ipairs(sortedKeys((MapObject and MapObject.buildings) or {})) do
        local b = MapObject.buildings[uid]
        if b.name == "dron_pod" and not pod then
            pod = b
        end
    end
    if not pod then
        return
    end
    for _, uid in ipairs(sortedKeys((MapObject and MapObject.buildings) or {})) do
        local b = MapObject.buildings[uid]
        if b.building and b.building:isUpgrading() and not Units.drones[uid] then
            local drone = Units.make("battle_drone", units.utHelicopter, pod.object:getCenterPosition(), false)
            if drone then
                Units.drones[uid] = drone
                drone.path:gotoTarget(b.object)
                note(string.format("drone flies to %s %d", b.name, uid))
            end
        end
    end
end

-- Every living unit's and hero's health bar follows its health.
local function showHealthBars()
    for _, list in ipairs({Units.order, Heroes and Heroes.order or {}}) do
        for _, u in ipairs(list) do
            HealthBar.show(u)
        end
    end
end

function Unit:update(dt)
    showHealthBars()
    if inAttack() then
        if not StarBaseHelper:inBattle() then
            note("the driver ends with the battle")
            Units.driver = nil
            return false
        end
        if not inReplay() then
            for _, u in ipairs(Units.order) do
                if Units.byUID[u.uid] then
                    u:driveUnit(dt)
                end
            end
            Units.towersFire(dt)
        end
        -- The scripted towers' shots fly (a tower's own logic flies its own).
        local buildings = (MapObject and MapObject.buildings) or {}
        for _, uid in ipairs(sortedKeys(buildings)) do
            local b = buildings[uid]
            if b.bullets and not b.towerLogic and Towers and Towers.flyBullets then
                Towers.flyBullets(b, dt)
            end
        end
    else
        Units.sendDrones()
    end
    return true
end

-- The driver of the scene in view, made once per scene.
function Units.start()
    Units.byUID, Units.order, Units.drones = {}, {}, {}
    Units.sinceTowers = 0
    if Units.driver or not createGameObject then
        return
    end
    local object = createGameObject("units_driver")
    local driver = object and object:getLuaObj()
    if driver and object:createTimedEventsUpdater() then
        Units.driver = driver
    end
end

-- What the journal's summary line tells: units alive and fallen.
function Units.describe()
    local alive, fallen = 0, 0
    for _, u in ipairs(Units.order) do
        if Units.byUID[u.uid] then
            alive = alive + 1
        else
            fallen = fallen + 1
        end
    end
    return string.format("units: %d alive, %d fallen", alive, fallen)
end
