-- The artifacts scene: the player's artifacts, the protections and the
-- base's power line (total and components). "artifacts" shows and hides the
-- lines; each tap of "art_step" runs the next step of the sample, journalled
-- with what it answered and the power total after it.

ArtifactsScene = {shown = false, step = 0}

local function list()
    return ArtifactsHelper:getArtifactList()
end

local function protections()
    return StarBaseHelper:getArtifactProtections()
end

function ArtifactsScene.powerLine()
    return string.format("power %d: buildings %d hp, towers %d hp %d dps, walls %d hp, heroes %d dps",
                         StarBaseHelper:getPower(""), StarBaseHelper:getPower("buildings_hp"),
                         StarBaseHelper:getPower("towers_hp"), StarBaseHelper:getPower("towers_dps"),
                         StarBaseHelper:getPower("walls_hp"), StarBaseHelper:getPower("heroes_dps"))
end

-- "<name> L<level> <parts> parts on <target>[, upgrading <s> s]" for one artifact.
local function artifactLine(a)
    local target = "nothing"
    if a:getUnitsType() < units.numUnitTypes then
        target = "unit " .. a:getUnitsType()
    elseif a:getHeroType() < 3 then
        target = "hero " .. a:getHeroType()
    elseif a:getTowerType() < 57 then
        target = "tower " .. a:getTowerType()
    end
    local line = string.format("  %s L%d, %d parts, on %s", Artifact:getArtifactTypeName(a:getType()),
                               a:getLevel(), a:getPartsCount(), target)
    if a:getUpgradeTimestamp() > 0 then
        line = line .. string.format(", upgrading %d s", math.max(a:getUpgradeTime(), 0))
    end
    return line
end

function ArtifactsScene.describe()
    local lines = {}
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return lines
    end
    local artifacts = list()
    lines[#lines + 1] = string.format("artifacts %d (resets %d, duplicates %d, remaining %d)",
                                      artifacts:getArtifactsCount(), artifacts:getResetCounter(),
                                      artifacts:getDuplicateArtifactsCount(), artifacts:getRemainingArtifactsCount())
    for i = 0, artifacts:getArtifactsCount() - 1 do
        lines[#lines + 1] = artifactLine(artifacts:getArtifactByIndex(i))
    end
    local p = protections()
    lines[#lines + 1] = string.format("protections: %d points, berserk L%d, towers L%d, %d options",
                                      p:getNumAmplifyingPoints(), p:getProtectLevel(3), p:getProtectLevel(16),
                                      p:getNumExchangeOptions())
    lines[#lines + 1] = ArtifactsScene.powerLine()
    return lines
end

function ArtifactsScene.show()
    if ArtifactsScene.text then
        ArtifactsScene.text:text():change(ArtifactsScene.shown and table.concat(ArtifactsScene.describe(), "\n") or "")
    end
end

-- The option of the sample config that takes simple module parts.
local function moduleOption()
    local p = protections()
    for i = 0, p:getNumExchangeOptions() - 1 do
        if p:getExchangeOptionCostType(i) == ArtifactProtections.aptModule and p:getExchangeOptionModuleTier(i) == 0 then
            return i
        end
    end
    return -1
end

-- The sample, one step a tap. Artifact types: 3 berserk, 5 durability,
-- 16 towers' durability, 17 towers' destruction.
local STEPS = {
    {"berserk on the marines", function() return ArtifactsHelper:activateArtifactForUnit(list():getArtifactByType(3), units.utMarine) end},
    {"towers' durability on the Gattling towers", function() return ArtifactsHelper:activateArtifactForTower(list():getArtifactByType(16), Building.btGattlingTower) end},
    {"upgrade durability", function() return list():startUpgrade(5) end},
    {"finish towers' destruction now", function() return list():finishNowUpgrade(17) end},
    {"sell the berserk parts", function() return list():sellArtifactParts(3) end},
    -- Module types 0 the Gattling tower, 30 the killer's health.
    {"exchange simple module parts", function() return protections():useExchangeOption(moduleOption(), "0|1|30|1") end},
    {"upgrade the towers' protection", function() return protections():upgrade(16) end},
    {"reset the artifacts", function() list():resetArtifacts() return true end},
    {"reset again", function() list():resetArtifacts() return true end},
}

function ArtifactsScene.nextStep()
    ArtifactsScene.step = ArtifactsScene.step + 1
    local step = STEPS[ArtifactsScene.step]
    if not step then
        GameEvents.write("artifacts step " .. ArtifactsScene.step .. ": nothing to do")
        return false
    end
    local done = step[2]()
    GameEvents.write(string.format("artifacts step %d %s: %s; %s", ArtifactsScene.step, step[1], tostring(done),
                                   ArtifactsScene.powerLine()))
    ArtifactsScene.show()
    return done
end

function ArtifactsScene.onButtonClicked(name)
    if name == "artifacts" then
        ArtifactsScene.shown = not ArtifactsScene.shown
        ArtifactsScene.show()
        return true
    elseif name == "art_step" then
        ArtifactsScene.nextStep()
        return true
    end
    return false
end

-- The lines follow the upgrades' ends and the reset's answers: written anew each second while shown.
function ArtifactsScene.update(dt)
    ArtifactsScene.since = (ArtifactsScene.since or 0) + dt
    if ArtifactsScene.shown and ArtifactsScene.since >= 1 then
        ArtifactsScene.since = 0
        ArtifactsScene.show()
    end
end

-- The third column's slots 5 and 6; the lines in a small panel left of it.
function ArtifactsScene.attach(root, screenSize, addButton, addText)
    addButton(root, "artifacts", "artifacts", screenSize.x - 528, 16 + 64 * 5)
    addButton(root, "art_step", "artifact step", screenSize.x - 528, 16 + 64 * 6)
    ArtifactsScene.text = addText(root, "artifact_lines", "", Vec2(16, 200), Vec2(screenSize.x - 560, 260))
    ArtifactsScene.show()
end

function ArtifactsScene.detach()
    ArtifactsScene.text = nil
end
