-- The defense mode's battle side: the wave engine spawns its units and
-- heroes through the two functions below (each an enemy walker with the
-- wave's health and damage, heading for the base), tells the start of every
-- wave, and the player fires the three defense technologies. Everything is
-- journalled as "defense ...".

require("battle/Units")
require("battle/Techs")

Defense = {
    -- The battle technology that shows each defense technology on the map.
    TECHS = {
        [0] = {name = "repair", techType = techs.ttNanoHeal},
        [1] = {name = "air strike", techType = techs.ttAirStrike},
        [2] = {name = "nuclear bomb", techType = techs.ttDurtyBomb},
    },
    -- The cell a technology aims at without an enemy in sight: the base's middle.
    BASE_CELL = {x = 30, y = 30},
    wave = nil,
    transition = 0,
    spawned = 0,
    refused = 0,
}

local function note(text)
    GameEvents.write("defense " .. text)
end
Defense.note = note

local function cellText(c)
    return string.format("%g,%g", c.x, c.y)
end

-- One enemy walker: the wave's health, and its damage per second as the
-- hit of each hit cycle.
local function makeWalker(unitType, cell, hp, dps, what)
    local self = Units.make("battle_unit", unitType, cell, true)
    if not self then
        return nil
    end
    local info = {}
    for k, v in pairs(self.info) do
        info[k] = v
    end
    info.damage = dps * Units.HIT_INTERVAL
    self.info = info
    self.maxHealth, self.health = math.max(1, hp), math.max(1, hp)
    Units.byUID[self.uid] = self
    Units.order[#Units.order + 1] = self
    Defense.spawned = Defense.spawned + 1
    note(string.format("%s %d: type %d at %s, health %d, damage %d/s", what, self.uid, unitType, cellText(cell), hp, dps))
    self:seekTarget()
    return self
end

function spawnUnitForDefenseMode(unitType, position, hp, dps)
    local cell = Vec2(position.x, position.y)
    if not StarBaseHelper:spawnUnitAll(unitType, cell, false) then
        Defense.refused = Defense.refused + 1
        note(string.format("unit of type %d at %s refused", unitType, cellText(cell)))
        return false
    end
    return makeWalker(unitType, cell, hp, dps, "unit") ~= nil
end

-- A hero of the wave walks as a marine-shaped attacker, as the attack's do.
function spawnHeroForDefenseMode(heroType, position, hp, dps)
    local cell = Vec2(position.x, position.y)
    if not StarBaseHelper:spawnHero(heroType, cell) then
        Defense.refused = Defense.refused + 1
        note(string.format("hero of type %d at %s refused", heroType, cellText(cell)))
        return false
    end
    return makeWalker(units.utMarine, cell, hp, dps, "hero") ~= nil
end

-- The nearest living enemy to the base's middle, or the middle itself.
function Defense.aimCell()
    local best, bestDistance = nil, nil
    for _, u in ipairs(Units.order) do
        if Units.byUID[u.uid] and u.object and u.health and u.health > 0 then
            local p = u.object:getCenterPosition()
            local d = (p.x - Defense.BASE_CELL.x) ^ 2 + (p.y - Defense.BASE_CELL.y) ^ 2
            if not bestDistance or d < bestDistance then
                best, bestDistance = p, d
            end
        end
    end
    return best and Vec2(math.floor(best.x + 0.5), math.floor(best.y + 0.5)) or
           Vec2(Defense.BASE_CELL.x, Defense.BASE_CELL.y)
end

-- Fires defense technology `type` (defense_logic's numbering): refused while
-- it cools down; else its scene object at `cell`.
function Defense.fire(type, cell)
    local tech = Defense.TECHS[type]
    if not defense_logic_useTech(type) then
        note(string.format("%s refused, cooldown %.1f s", tech.name, defense_logic_getTechCooldown(type)))
        return false
    end
    note(string.format("%s at %s: radius %g, power %g, cooldown %g s", tech.name, cellText(cell),
                       defense_logic_getTechRadius(type), defense_logic_getTechPower(type),
                       defense_logic_getTechCooldownMax(type)))
    Techs.launch(tech.techType, 1, cell)
    return true
end

-- The engine tells each wave's start with its transition.
function Defense.onWaveStarted(wave, transition)
    Defense.wave, Defense.transition = wave, transition
    note(string.format("wave %d starts after a %g s transition", wave, transition))
end

-- "wave 3 damage 120 earned 12 to earn 3 (vip 12); cooldowns 0 4.5 0".
function Defense.describe()
    local cooldowns = {}
    for t = defense_logic.dttRepair, defense_logic.numDefenseTechTypes - 1 do
        cooldowns[#cooldowns + 1] = string.format("%.1f", math.max(0, defense_logic_getTechCooldown(t)))
    end
    return string.format("wave %d damage %d earned %d to earn %d (vip %d); cooldowns %s",
                         defense_logic_getWaveNumber(), defense_logic_getTotalDamage(),
                         defense_logic_getEarnedRedCreditsCount(), defense_logic_getRedCreditsToEarnInWaveCount(),
                         defense_logic_getEarnedRedCreditsCountWithVip(), table.concat(cooldowns, " "))
end
