-- Heroes in battle. An attacking hero comes from a touch ("spawnHero") or
-- from the scripted battle (Heroes.adopt): a scene object "battle_hero" with
-- a path and a hero logic, which waits for the battle, ticks its ability on
-- its own timer (the tank's full shield, the killer's critical shots, the
-- healer's healing) and walks and fights as a unit under the units' driver.
-- The defenders stand on the hero pads: each pad's map object has a hero-pad
-- logic, the heroes standing on the pads join the battle at its start
-- ("onDefenderStartBattle"), and the defenders' pacing asks a pad for the
-- next one ("spawnHero"), which walks out of the pad as a defending walker
-- and is reported to the session ("defenderSpawn"). Everything the heroes do
-- is journalled.

-- The battle and the units come first (the scenes require them; tests run them).
if not Attack then
    require("battle/Attack")
end
if not Units then
    require("battle/Units")
end

Heroes = {
    -- The game has no 3D hero models (the hero logic's factory answers none,
    -- with a warning for each missing node): heroes are drawn as sprites,
    -- and a model is asked for only where SHOW_MODELS says so.
    SHOW_MODELS = false,
    MODEL_OFFSET = Vec2(0, -8),
    MODEL_SCALE = 1,
    -- Draw layer while a hero walks.
    MOVING_LAYER = 9000,
    -- The picture's side and how far its health bar rises over its centre.
    SIDE = 96,
    BAR_RISE = 66,
    COLORS = {[heroes.tank] = 0xff2060ff, [heroes.killer] = 0xff2020c0, [heroes.healer] = 0xff40ff40},
    -- Living heroes by uid, in spawn order in `order`; the defenders apart.
    byUID = {},
    order = {},
    defenders = {},
}

local function note(text)
    GameEvents.write("heroes " .. text)
end

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

local function num(v)
    return string.format("%g", v)
end

-- ---- The hero's script table: a unit's, with the hero's own answers.

HeroObject = setmetatable({}, {__index = Unit})
HeroObject.__index = HeroObject

local createObject = LuaCreateGameObject
function LuaCreateGameObject(name, object)
    if name == "battle_hero" then
        return setmetatable({name = name, object = object}, HeroObject)
    end
    return createObject and createObject(name, object)
end

function HeroObject:who()
    return string.format("%s %s %d", self.defender and "defender" or "hero", self.typeName, self.uid or -1)
end

function HeroObject:getUnitCType()
    return units.numUnitTypes
end

-- A hit the intake let through: the health drops and the session hears
-- the hero's share left.
function HeroObject:receiveDamage(damage, attacker)
    -- In a replay the record sets the health (replay_setHealthPercent).
    if Units.inReplay() or not self.health or self.health <= 0 then
        return false
    end
    self.health = math.max(0, self.health - damage)
    local percent = math.floor(self.health * 100 / math.max(1, self.maxHealth))
    StarBaseHelper:hitHero(self.heroType, self.uid, percent)
    note(string.format("%s takes %s, health %s", self:who(), num(damage), num(self.health)))
    if self.health <= 0 then
        self:die()
    end
    return true
end

function HeroObject:die()
    note(self:who() .. " falls")
    self.logic:setState(UnitUpdateLogic.stateDead)
    self.logic:removeAllSpritesFromUpdateList()
    if self.sprite then
        self.sprite:setVisible(false)
    end
    HealthBar.hide(self)
    Units.byUID[self.uid] = nil
    Heroes.byUID[self.uid] = nil
end

-- A healer's share of the health, at most back to full.
function HeroObject:heal(amount)
    if not self.health or self.health <= 0 or self.health >= self.maxHealth then
        return false
    end
    self.health = math.min(self.maxHealth, self.health + amount)
    note(string.format("%s healed %s, health %s", self:who(), num(amount), num(self.health)))
    return true
end

function HeroObject:onHealEffect()
end

-- The ability's start: the critical damage's coefficient and shots, the
-- healing's radius and duration.
function HeroObject:onStartAbility(abilityType, a, b)
    if abilityType == HeroAbilityType.criticalDamage then
        self.critCoef, self.critShots = a, b
        note(string.format("%s critical damage x%s for %d shots", self:who(), num(a), b))
    elseif abilityType == HeroAbilityType.healing then
        note(string.format("%s heals in radius %s for %s s", self:who(), num(a), num(b)))
    else
        note(string.format("%s ability %d", self:who(), abilityType))
    end
end

function HeroObject:onAddBuff(buffType, value, seconds)
    if buffType == UnitBuffType.kineticArmorHeroAbility then
        note(string.format("%s full shield %s for %s s", self:who(), num(value), num(seconds)))
    else
        note(string.format("%s buff %d %s %s", self:who(), buffType, num(value), num(seconds)))
    end
end

function HeroObject:onRemoveBuff(buffType)
    note(string.format("%s buff %d ends", self:who(), buffType))
end

function HeroObject:onUpdateBuff(buffType, value)
    note(string.format("%s buff %d holds %s", self:who(), buffType, num(value)))
end

function HeroObject:addEmpBlock(point, already)
    note(string.format("%s blocked by an EMP%s", self:who(), already and " again" or ""))
end

function HeroObject:removeEmpBlock()
    note(self:who() .. " EMP block ends")
end

function HeroObject:addHacking(point, already)
    note(string.format("%s hacked%s", self:who(), already and " again" or ""))
end

function HeroObject:removeHacking()
    note(self:who() .. " hacking ends")
end

function HeroObject:onSpawnWallPortalFX()
    note(self:who() .. " passes into a wall")
end

function HeroObject:onFinishWallPortalFX()
    note(self:who() .. " comes out of the wall")
end

function HeroObject:replay_goToHeroPad()
    note(self:who() .. " goes back to its pad")
end

-- The units' hit cycle, with the critical shots while they last.
function HeroObject:driveUnit(dt)
    local crit = (self.critShots or 0) > 0
    self.info.damage = crit and self.baseDamage * self.critCoef or self.baseDamage
    local before = self.sinceHit
    Unit.driveUnit(self, dt)
    if crit and before and self.sinceHit and self.sinceHit < before then
        self.critShots = self.critShots - 1
        note(string.format("%s critical hit, %d left", self:who(), self.critShots))
    end
end

-- A defender walks to the nearest attacker; with none it stands.
function HeroObject:seekAttacker()
    if Units.inReplay() then
        return
    end
    local target = self.logic:findClosestTarget(30)
    if target and target.object then
        note(string.format("%s goes for %s: %s", self:who(), target.name == "battle_hero" and target:who()
                           or tostring(target.uid), tostring(self.path:gotoTarget(target.object))))
    else
        note(self:who() .. " stands guard")
    end
end

function HeroObject:onDestinationReached()
    if self.defender then
        note(self:who() .. " reached its attacker")
        return
    end
    Unit.onDestinationReached(self)
end

-- ---- Making heroes

-- A hero of a type at a cell; the defenders walk as defending heroes.
function Heroes.make(heroType, cell, defender, level, grade)
    local object = createGameObject("battle_hero")
    local self = object and object:getLuaObj()
    if not self then
        return nil
    end
    level, grade = level or 1, grade or 1
    local typeName = ({[heroes.tank] = "tank", [heroes.killer] = "killer", [heroes.healer] = "healer"})[heroType]
    self.heroType, self.typeName, self.defender = heroType, typeName or tostring(heroType), defender
    self.baseDamage = 40
    self.info = {damage = self.baseDamage, speed = 1.25, range = 2, group = 0}
    self.path = createPath(cell, self.info.speed, 2, defender and pathFinder.kHeroDefencer or pathFinder.kDefaulWalker,
                           object)
    self.path:setAttackRange(self.info.range)
    self.hero = object:createHeroUpdateLogic(self.path)
    self.logic = self.hero:getUnitUpdateLogic()
    self.uid = self.logic:getUID()
    self.path:setUnitID(self.uid)
    self.hero:setHeroType(heroType)
    self.logic:setIsEnemy(not defender)
    self.logic:setTargetType(2)
    self.maxHealth = math.max(1, HeroesHelper:getHeroHealth(heroType, level, grade))
    self.health = self.maxHealth
    object:getGamePosition():setPosFromCenter(cell)
    -- The type's starred picture from the map atlas, or a box of its colour.
    local material = Material:get("pic_hero_" .. self.typeName) or
                         ScriptMaterials.make("hero_" .. self.typeName, Vec2(14, 14), Heroes.COLORS[heroType] or 0xffffffff)
    if material then
        self.sprite = Sprite:create(material, 0)
        self.sprite:setSize(Vec2(Heroes.SIDE, Heroes.SIDE))
        self.logic:addSpriteToUpdateList(self.sprite, Vec2(0, -18), 3, false, false)
    end
    HealthBar.attach(self, Heroes.BAR_RISE)
    self.model = Heroes.SHOW_MODELS and self.hero:addHeroEntity(Heroes.MODEL_OFFSET, Heroes.MODEL_SCALE) or nil
    self.hero:setMovingZ(Heroes.MOVING_LAYER)
    self.hero:setMoving(true)
    -- The ability of a hero type is the ability type of the same number.
    local ability = self.hero:addAbility(heroType, level)
    note(string.format("%s at %s: health %s, ability %s, model %s", self:who(), cellText(cell), num(self.maxHealth),
                       tostring(ability), self.model and "shown" or "none"))
    Heroes.byUID[self.uid] = self
    Heroes.order[#Heroes.order + 1] = self
    return self
end

-- An attacker fights under the units' driver, which the towers shoot at.
local function joinArmy(self)
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    self:seekTarget()
end

-- The touch input's hero.
function spawnHero(heroType, cell)
    if not StarBaseHelper:spawnHero(heroType, cell) then
        note("hero " .. heroType .. " refused")
        return
    end
    local self = Heroes.make(heroType, cell, false)
    if self then
        joinArmy(self)
    end
end

-- A spawn the scripted battle made itself: the hero logic for it, whose id
-- must be the spawn's uid.
function Heroes.adopt(heroType, cell, uid)
    local self = Heroes.make(heroType, cell, false)
    if not self then
        return nil
    end
    if self.uid ~= uid then
        note(string.format("hero id %d for the spawn of uid %d", self.uid, uid))
    end
    joinArmy(self)
    return self
end

-- ---- Defenders

local function padCell(pad, index)
    local c = pad.object:getCenterPosition()
    return Vec2(c.x + index, c.y + 2)
end

-- A record of the session more: the scripted battle counts its uids.
local function tookRecord()
    if Attack and Attack.spawned then
        Attack.spawned = Attack.spawned + 1
    end
end

-- The defender a pad sends out; `standing` for the one on the pad at the
-- start, which the session checks against its next record.
function Heroes.makeDefender(pad, standing)
    local b = pad.building
    local heroType = b:getHeroType()
    local cell = padCell(pad, pad.sent or 0)
    -- A defender that comes out is reported before it is made: the replay
    -- stream must hold its spawn before the ability that making it adds.
    local reported
    if not standing then
        local hero = b:getHero()
        local clone = hero and hero.getCloneUID and hero:getCloneUID() or 0
        reported = StarBaseHelper:defenderSpawn(cell, heroType, b:getHeroLevel(), b:getHeroGrade(), clone)
        if not reported then
            note(string.format("defender %d from pad %d comes out: false", heroType, b:getUID()))
            return false
        end
    end
    local self = Heroes.make(heroType, cell, true, b:getHeroLevel(), b:getHeroGrade())
    if not self then
        return false
    end
    if standing then
        reported = StarBaseHelper:onDefenderStartBattle(heroType, self.uid)
    end
    note(string.format("%s from pad %d %s: %s", self:who(), b:getUID(), standing and "stands" or "comes out",
                       tostring(reported)))
    if not reported then
        -- No record for it: it leaves the battle.
        self:die()
        return false
    end
    tookRecord()
    pad.sent = (pad.sent or 0) + 1
    Heroes.defenders[#Heroes.defenders + 1] = self
    self:seekAttacker()
    return true
end

-- The pads of the battle, by building uid.
local function pads()
    local list = {}
    for _, uid in ipairs(sortedKeys((MapObject and MapObject.buildings) or {})) do
        local b = MapObject.buildings[uid]
        if b.logic and b.building and b.building.getHeroesSize and b.building:getHeroesSize() > 0 then
            list[#list + 1] = b
        end
    end
    return list
end

-- The pad's answer to the defenders' pacing.
function Heroes.spawnFromPad(pad)
    if not StarBaseHelper:inBattle() then
        return false
    end
    return Heroes.makeDefender(pad, false)
end

-- The defender who fell first of those standing.
function Heroes.killDefender()
    for _, d in ipairs(Heroes.defenders) do
        if Heroes.byUID[d.uid] then
            d:receiveDamage(d.health, nil)
            return true
        end
    end
    note("no defender to fell")
    return false
end

-- The battle starts: the heroes on the pads join it.
function Heroes.start()
    Heroes.byUID, Heroes.order, Heroes.defenders = {}, {}, {}
    for _, pad in ipairs(pads()) do
        pad.sent = 0
        Heroes.makeDefender(pad, true)
    end
end

local attackStart = Attack.start
function Attack.start()
    attackStart()
    Heroes.start()
end

-- "heroes: 2 alive, 1 fallen; defenders 3 alive".
function Heroes.describe()
    local alive, fallen, defenders = 0, 0, 0
    for _, h in ipairs(Heroes.order) do
        if Heroes.byUID[h.uid] then
            if h.defender then
                defenders = defenders + 1
            else
                alive = alive + 1
            end
        elseif not h.defender then
            fallen = fallen + 1
        end
    end
    return string.format("heroes: %d alive, %d fallen; defenders %d on the field", alive, fallen, defenders)
end
