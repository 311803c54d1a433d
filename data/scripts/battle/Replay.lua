-- A recorded battle played back on its base. At the scene's ready
-- (GameLogic's onAfterSceneLoaded calls Replay.onSceneReady) the
-- replay listener is set up and the session goes to battle, which starts
-- the stream's player; from then on the listener calls the globals below and
-- the battle objects' "replay_" methods, which act on the same scene objects
-- as in the attack (battle/Units, battle/Heroes, battle/Towers): the units
-- walk their recorded paths, the towers fire on the recorded shots, the
-- heroes get their recorded ability times, the buildings and units lose the
-- recorded shares of their health. The stream's end finishes the battle
-- and removes the listener. A replay whose battle does not start (a profile
-- without replay bytes) goes back to the own base. Everything is journalled.

if not Heroes then
    require("battle/Heroes")
end
if not Towers then
    require("battle/Towers")
end

Replay = {
    -- Technology events and hits by name, for the scene's log.
    counts = {},
}

local function note(text)
    GameEvents.write("replay " .. text)
end

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

function Replay.active()
    return StarBaseHelper:getMode() == StarBase.modeReplay
end

local function count(name)
    Replay.counts[name] = (Replay.counts[name] or 0) + 1
end

-- The scene is ready: the listener first, then the battle.
function Replay.onSceneReady()
    if not Replay.active() then
        return
    end
    setupReplayListener()
    local info = StarBaseHelper:getAttackInfoPtr()
    local preview = info:startPreview()
    local battle = preview and info:goToBattle()
    note(string.format("listener set up; preview %s, battle %s", tostring(preview), tostring(battle)))
    if info:getStatus() ~= AttackInfo.sBattle then
        -- No stream to play: the session waits in going-to-battle.
        note("no battle to replay: back to the own base")
        shutdownReplayListener()
        gameShutdown()
        requestOwnStarBase(0)
    end
end

-- The battle's start and end, as the attack's status changes tell them
-- (battle/Attack hands a replay's changes here).
function Replay.onStatusChanged()
    if not Replay.active() then
        return
    end
    local status = StarBaseHelper:getAttackInfoPtr():getStatus()
    if status == Replay.lastStatus then
        return
    end
    Replay.lastStatus = status
    note("status " .. status)
    if status == AttackInfo.sBattle then
        Replay.counts = {}
        Units.start()
        -- The defenders on the pads stand as they did in the attack, in the
        -- same order, so that the battle's ids match the record's.
        Heroes.start()
    elseif status == AttackInfo.sFinished then
        note("finished: " .. Replay.describe())
    end
end

-- ---- The listener's globals that the units' and heroes' scripts lack

function cloneUnit(unitType, cell)
    count("clone")
    if not StarBaseHelper:spawnUnitAll(unitType, cell, true) then
        note(string.format("clone of %d at %s refused", unitType, cellText(cell)))
        return
    end
    local self = Units.make("battle_unit", unitType, cell, true)
    if self then
        self.maxHealth = math.max(1, UnitsHelper:getUnitHealth(unitType, StarBaseHelper:getAllUnitLevel(unitType)))
        self.health = self.maxHealth
        Units.byUID[self.uid] = self
        Units.order[#Units.order + 1] = self
        note(string.format("%d: clone of type %d at %s", self.uid, unitType, cellText(cell)))
    end
end

function restoreHero(heroType)
    count("restoreHero")
    note(string.format("hero %d restored: %s", heroType, tostring(StarBaseHelper:restoreHero(heroType))))
end

-- A recorded share of a building's health, through its logic.
function replay_inflictDamageToBuildingByUID(uid, percent)
    count("buildingHit")
    local mo = MapObject and MapObject.buildings and MapObject.buildings[uid]
    if not mo or not mo.building then
        note("no building " .. uid)
        return
    end
    mo:receiveDamage(mo.building:getMaxHealth() * percent / 100)
    note(string.format("building %d loses %d%%, health %d", uid, percent, math.floor(mo.building:getHealth())))
end

function startTech(techType, cell)
    count("tech")
    note(string.format("technology %d at %s", techType, cellText(cell)))
end

function techAction(kind, uid, on)
    count("techAction")
    note(string.format("technology action %d on %d %s", kind, uid, tostring(on)))
end

function techUpdateBuff(kind, a, b, c)
    count("techUpdateBuff")
    note(string.format("technology buff %d: %d %d %d", kind, a, b, c))
end

function techFinish(uid)
    count("techFinish")
    note("technology " .. uid .. " ends")
end

-- ---- The units' and heroes' replay methods

-- The unit walks the path the record gave its logic.
function Unit:gotoNewDestination()
    count("move")
    self.moves = (self.moves or 0) + 1
end

-- The recorded share of the health: the only thing that lowers it in a replay.
function Unit:replay_receiveDamage(percent)
    count("unitHit")
    if not self.health or self.health <= 0 then
        return
    end
    local loss = math.min(self.health, self.maxHealth * percent / 100)
    self.health = self.health - loss
    self.replayLoss = (self.replayLoss or 0) + loss
    -- Whole percents of many small hits may leave less than one behind.
    if self.health < self.maxHealth * 0.01 then
        self.health = 0
        self:die()
    end
end

function Unit:replay_setTargetByUID(uid, target)
    self.replayTarget = uid
end

for _, name in ipairs({"replay_respawn", "replay_anabiosis", "replay_durability", "replay_absorbDamage",
                       "replay_startReactivity", "replay_startReversibility", "replay_attackTarget",
                       "replay_onTargetCrit", "replay_onUnitStartBerserkEffect", "replay_onHealEffect",
                       "replay_onUnitStartQuantumEffect", "replay_onUnitReflectionDamage"}) do
    Unit[name] = function(self, ...)
        count(name)
    end
end

function HeroObject:replay_setHealthPercent(percent)
    count("heroHit")
    self.health = self.maxHealth * percent / 100
    if self.health <= 0 then
        self.health = 0
        self:die()
    end
end

for _, name in ipairs({"replay_durability", "replay_absorbDamage", "replay_onHealEffect",
                       "replay_towerStartQuantumEffect", "replay_onTargetCrit", "replay_onTowerReflectionDamage",
                       "replay_onTowerStartBerserkEffect"}) do
    MapObject[name] = function(self, ...)
        count(name)
    end
end

-- The speed buttons: 1 to 4.
function Replay.setSpeed(speed)
    local ok = StarBaseHelper:setReplaySpeed(speed)
    note(string.format("speed %d: %s", speed, tostring(ok)))
    return ok
end

-- "units 8 moved 30 times, 2 fallen; towers fired 12; ...".
function Replay.describe()
    local parts = {}
    for _, name in ipairs(sortedKeys(Replay.counts)) do
        parts[#parts + 1] = name .. " " .. Replay.counts[name]
    end
    local shots = 0
    for _, mo in pairs(Towers.byUID) do
        shots = shots + (mo.shots or 0)
    end
    return string.format("%s; tower shots %d; %s", Units.describe(), shots, table.concat(parts, ", "))
end
