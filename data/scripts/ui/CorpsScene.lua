-- The corporation scene: a corporation panel filled from a scripted answer
-- of the corporation service, the corporation war's screen (status,
-- corporations, chests, timers, rating, the ten war bases of a war attack
-- and its preview) and the two massacre screens (bases with their rewards,
-- members or corporations, the army allowed). Every answer is read when its
-- notification comes and journalled as one line.

CorpsScene = {lines = {}}

-- What the corporation service would answer for the player's corporation.
local SERVICE_ANSWER = {id = "corp7", name = "Wolves of Orion", level = 0, position = "officer", crystals = 120}

local function show(line)
    GameEvents.write(line)
    table.insert(CorpsScene.lines, 1, line)
    while #CorpsScene.lines > 5 do
        table.remove(CorpsScene.lines)
    end
    if CorpsScene.text then
        CorpsScene.text:text():change(table.concat(CorpsScene.lines, "\n"))
    end
end

local function leaveFor(request)
    protocol_sendActionsForced(false)
    gameShutdown()
    return request()
end

local function list(count, describe)
    local parts = {}
    for i = 0, count - 1 do
        parts[#parts + 1] = describe(i)
    end
    return table.concat(parts, ", ")
end

local function logoText(logo)
    return logo and string.format("logo %d/%d/%d %s", logo:bg(), logo:fg(), logo:shape(), logo:bgColor()) or "no logo"
end

local function corpText()
    local corp = StarBaseHelper:getCorporationInfo()
    return string.format("corporation %s '%s' level %d, %s, %d corporation crystals, capacity bonus %d",
                         corp:getId(), corp:getName(), corp:getLevel(), corp:getPlayerPosition(),
                         corp:getCorporationCrystals(), corp:getPlayerCapacityBonus())
end

local function warText()
    local war = StarBaseHelper:getCorporatWars()
    return string.format("war status %d, %d corporations [%s], chests [%s], last results [%s], finish set %s, "
                         .. "waiting set %s, can join %s (timer running %s), members %d, role %s, disabled %s, "
                         .. "tutorial %s",
                         war:getStatus(), war:corporationsCount(), list(war:corporationsCount(), function(i)
                             return string.format("%s %s %d %s", war:getCorporationId(i), war:getCorporationName(i),
                                                  war:totalDamage(i), logoText(war:getLogo(i)))
                         end), list(war:rewardsCount(), function(i)
                             return string.format("%dx%d", war:chestCount(i), war:chestType(i))
                         end), list(war:getLastWarResultsCount(), function(i) return war:getLastWarResult(i) end),
                         tostring(war:getFinishTime() > 0), tostring(war:getWaitingTime() > 0),
                         tostring(war:canJoinWar()), tostring(war:getCantJoinTimer() > 0), war:getMembersCount(),
                         war:getPlayerRole(),
                         tostring(war:isWar_2_Disabled()), tostring(war:needTutorial()))
end

local function massacreBases(m)
    return list(10, function(i)
        return string.format("%d:%d%% %d/%d", m:getBaseNumber(i), m:getDestroyPercent(i), m:getPrevReward(i),
                             m:getMaxReward(i))
    end)
end

local function playerMassacreText()
    local m = StarBaseHelper:getPlayerMassacre()
    return string.format("player massacre status %d, %d players [%s], last results [%s], blue credits %d, "
                         .. "reset pending %s, disabled %s, place bonus %d%%",
                         m:getStatus(), m:playersCount(), list(m:playersCount(), function(i)
                             return string.format("%s %d rank %d", m:getPlayerName(i), m:totalDamage(i),
                                                  m:getPlayerRank(i))
                         end), list(m:getLastWarResultsCount(), function(i) return m:getLastWarResult(i) end),
                         m:getCurrentBlueCredits(), tostring(m:getResetProgressRemainedTime() > 0), tostring(m:isDisabled()),
                         PlayerMassacreHelper:config_rewardBonus(1))
end

local function corpMassacreText()
    local m = StarBaseHelper:getCorpMassacre()
    return string.format("corporation massacre status %d, %d corporations [%s], last results [%s], army units "
                         .. "%s/%s techs %s heroes %s, destroyed %d, blue credits %d, need corp %s, need HQ %d %s, "
                         .. "place bonus %d%%",
                         m:getStatus(), m:corporationsCount(), list(m:corporationsCount(), function(i)
                             return string.format("%s %d %s", m:getCorporationName(i), m:totalDamage(i),
                                                  logoText(m:getLogo(i)))
                         end), list(m:getLastWarResultsCount(), function(i) return m:getLastWarResult(i) end),
                         tostring(m:isUnitAvailable(0)), tostring(m:isUnitAvailable(2)),
                         tostring(m:isTechAvailable(0)), tostring(m:isHeroAvailable(0)),
                         m:getCurrentDestroyPercent(), m:getCurrentBlueCredits(), tostring(m:isNeedCorp()),
                         CorpMassacreHelper:getInfo_minHQLevel(), tostring(m:isNeedUpgradeHQ()),
                         CorpMassacreHelper:config_rewardBonus(3))
end

-- The war's or a massacre's attack base as the preview shows it.
local function attackBaseText()
    local war = StarBaseHelper:getCorporatWars()
    local pm = StarBaseHelper:getPlayerMassacre()
    local cm = StarBaseHelper:getCorpMassacre()
    local info = StarBaseHelper:getAttackInfoPtr()
    return string.format("attack base: war bases [%s] selected %d; massacre bases [%s] selected %d/%d, total %d%%; "
                         .. "corporation army units %s techs %s; attack status %d",
                         list(10, function(i) return war:getDestroyPercent(i) end), war:selectedBase(),
                         massacreBases(pm), pm:selectedBase(), cm:selectedBase(), pm:getTotalDestroyPercent(),
                         tostring(cm:isUnitAvailable(0)), tostring(cm:isTechAvailable(1)),
                         info and info:getStatus() or -1)
end

local function starPortUID()
    local port = StarBaseHelper:getBuildingAtIndex(Building.btStarPort, 0)
    return port and port:getUID() or 1
end

-- ---- The answers ----
local READERS = {
    onCorpWarsLoaded = function() return warText() end,
    onWarRatingLoaded = function(data)
        return "war rating of " .. data:getElem("corporation_id"):getString() .. ": "
               .. data:getElem("places"):getNumElems() .. " places"
    end,
    onPlayerMassacreLoaded = function() return playerMassacreText() end,
    onCorpMassacreLoaded = function() return corpMassacreText() end,
    onMassacreRatingLoaded = function(data)
        return "massacre rating of " .. data:getElem("corporation_id"):getString() .. ": "
               .. data:getElem("places"):getNumElems() .. " places"
    end,
}

function CorpsScene.onResponse(name, data)
    local reader = READERS[name]
    if reader and StarBaseHelper:getStarBase() then
        show(reader(data))
    end
end

-- ---- The buttons ----
local ACTIONS = {
    -- The corporation service's answer goes into the record through its setters.
    cw_corp = function()
        local corp = StarBaseHelper:getCorporationInfo()
        local a = SERVICE_ANSWER
        corp:setId(a.id)
        corp:setName(a.name)
        corp:setLevel(a.level)
        corp:setPlayerPosition(a.position)
        corp:setCorporationCrystals(a.crystals)
        corp:addCorporationCrystals(-20)
        corp:updateTimeToNextRequestTroopsFromString("12abc")
        show(string.format("%s; troops due %s; war told %s, massacre told %s; war reward %d for the top",
                           corpText(), tostring(corp:getTimeToNextRequestTroopsAvailable() == 0),
                           StarBaseHelper:getCorporatWars():playerCorporationId(),
                           StarBaseHelper:getCorpMassacre():playerCorporationId(),
                           CorporationInfo:getInfo_warGroupReward(0, "top")))
    end,
    cw_start = function()
        StarBaseHelper:getCorporatWars():requestStartWar()
        show("war start asked")
    end,
    cw_state = function()
        StarBaseHelper:getCorporatWars():requestWarStatus()
        show("war state asked")
    end,
    cw_rating = function()
        local war = StarBaseHelper:getCorporatWars()
        war:requestWarRating(war:playerCorporationId())
        show("war rating asked")
    end,
    cw_fail = function()
        local war = StarBaseHelper:getCorporatWars()
        local d = plist_createNewDict()
        d:addString("corp_name", "Comet Riders")
        d:addInt("result", 37)
        d:addInt("shape", 4)
        d:addString("bg_color", "#223344")
        war:qualificationFail(d)
        war:showInHUD()
        show(string.format("qualification fail %s: '%s' result %d %s id '%s'; HUD %s then %s",
                           tostring(war:isQualificationFail()), war:getCorporationName(-1), war:totalDamage(-1),
                           logoText(war:getLogo(-1)), war:getCorporationId(-1), tostring(war:needShowInHUD()),
                           tostring(war:needShowInHUD())))
        war:resetQualificationFail()
    end,
    cw_attack = function()
        local war = StarBaseHelper:getCorporatWars()
        war:selectBaseForAttack(6)
        war:selectBaseForAttack(10)
        local base = war:selectedBase()
        show(string.format("war attack on base %d sent: %s", base,
                           tostring(leaveFor(function() return requestStarBaseForWarAttack(base, starPortUID()) end))))
    end,
    cw_show = function()
        show(attackBaseText())
    end,
    cw_preview = function()
        show("preview started: " .. tostring(StarBaseHelper:startPreview()))
    end,
    cw_home = function()
        show("home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
    pm_start = function()
        StarBaseHelper:getPlayerMassacre():requestStartWar()
        show("player massacre start asked")
    end,
    pm_state = function()
        StarBaseHelper:getPlayerMassacre():requestWarStatus(false)
        show("player massacre state asked")
    end,
    pm_attack = function()
        show("massacre attack sent: "
             .. tostring(leaveFor(function() return requestStarBaseForMassacreAttack(2, starPortUID(), false) end)))
    end,
    cm_state = function()
        StarBaseHelper:getCorpMassacre():requestWarStatus(true)
        show("corporation massacre state asked with the reset")
    end,
    cm_rating = function()
        local m = StarBaseHelper:getCorpMassacre()
        m:requestMassacreRating(m:playerCorporationId())
        show("corporation massacre rating asked")
    end,
    cm_attack = function()
        show("corporation massacre attack sent: "
             .. tostring(leaveFor(function() return requestStarBaseForMassacreAttack(-1, starPortUID(), true) end)))
    end,
}

local BUTTONS = {
    {"cw_corp", "cw corp"}, {"cw_start", "cw start"}, {"cw_state", "cw state"}, {"cw_rating", "cw rating"},
    {"cw_fail", "cw fail"}, {"cw_attack", "cw attack"}, {"cw_show", "cw show"}, {"cw_preview", "cw preview"},
    {"cw_home", "cw home"}, {"pm_start", "pm start"}, {"pm_state", "pm state"}, {"pm_attack", "pm attack"},
    {"cm_state", "cm state"}, {"cm_rating", "cm rating"}, {"cm_attack", "cm attack"},
}

function CorpsScene.onButtonClicked(name)
    local action = ACTIONS[name]
    if not action then
        return false
    end
    action()
    return true
end

-- The deck's two right columns, ten and five rows; the last five lines on the lower left.
function CorpsScene.attach(root, screenSize, addButton, addText)
    for i, button in ipairs(BUTTONS) do
        local column = math.floor((i - 1) / 10)
        local row = (i - 1) % 10
        addButton(root, button[1], button[2], screenSize.x - 176 * (column + 1), 16 + 64 * row)
    end
    CorpsScene.text = addText(root, "cw_lines", "", Vec2(16, screenSize.y - 330), Vec2(screenSize.x - 400, 200))
end

function CorpsScene.detach()
    CorpsScene.text = nil
end
