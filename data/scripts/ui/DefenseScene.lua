-- The defense mode scene, a deck of its own: "df defense" leaves for the
-- own base as a defense base, "df preview" and "df battle" start the
-- battle; once its scene is ready the wave engine starts the run's wave
-- (defense_logic_prepareToStart). "df strike", "df bomb" and "df repair"
-- fire the three defense technologies (the strikes at the enemy nearest the
-- base's middle, the repair over it); the panel shows the wave, the damage,
-- the red credits earned and still to earn and the cooldowns. "df home"
-- goes back; there "df info" shows the defense record and "df collect"
-- collects its reward.

require("battle/Attack")
require("battle/Towers")
require("battle/Defense")
require("ui/DeckColumn")

DefenseScene = {
    expecting = false,  -- the next battle scene is the defense base's
    running = false,    -- the defense base's battle scene is up
    sinceShown = 0,
}

local function note(text)
    Defense.note("scene " .. text)
    if DefenseScene.text then
        DefenseScene.text:text():change(text)
    end
end

local leaveFor = DeckColumn.leaveFor

local function describeInfo()
    local info = StarBaseHelper:getDefenseInfo()
    return string.format("record: enabled %s (hq %d) wave %d damage %d finished %s earned %d collectable %s; "
                         .. "%d last results, last %d; battle %d s left",
                         tostring(info:isEnabled()), info:getInfo_minHQLevel(), info:getWaveNumber(),
                         info:getTotalDamage(), tostring(info:isFinished()), info:getEarnedRedCredits(),
                         tostring(info:canCollectReward()), info:getNumLastResults(),
                         info:getNumLastResults() > 0 and info:getLastResultRedCreditsCount(info:getNumLastResults() - 1) or 0,
                         info:getBattleRemainedTime())
end

local function fire(type)
    return function()
        local cell = type == defense_logic.dttRepair and Vec2(Defense.BASE_CELL.x, Defense.BASE_CELL.y) or
                     Defense.aimCell()
        Defense.fire(type, cell)
        note(Defense.describe())
    end
end

local ACTIONS = {
    df_defense = function()
        Attack.scripted = false
        Towers.reset()
        Techs.reset()
        DefenseScene.expecting = true
        note("defense sent: " .. tostring(leaveFor(requestStarBaseForDefense)))
    end,
    df_preview = function()
        note("preview: " .. tostring(StarBaseHelper:startPreview()))
    end,
    df_battle = function()
        note("to battle: " .. tostring(StarBaseHelper:goToBattle()))
    end,
    df_strike = fire(defense_logic.dttAirStrike),
    df_bomb = fire(defense_logic.dttDurtyBomb),
    df_repair = fire(defense_logic.dttRepair),
    df_log = function()
        note(Defense.describe())
        note(Units.describe())
    end,
    df_home = function()
        Attack.scripted = true
        DefenseScene.expecting = false
        note("home sent: " .. tostring(leaveFor(function() return requestOwnStarBase(0) end)))
    end,
    df_info = function()
        note(describeInfo())
    end,
    df_collect = function()
        local info = StarBaseHelper:getDefenseInfo()
        local credits = info:getEarnedRedCredits()
        note(string.format("collect %d red credits: %s", credits, tostring(info:collectReward())))
        note(describeInfo())
    end,
}

local BUTTONS = {
    {"df_defense", "df defense"}, {"df_preview", "df preview"}, {"df_battle", "df battle"},
    {"df_strike", "df strike"}, {"df_bomb", "df bomb"}, {"df_repair", "df repair"}, {"df_log", "df log"},
    {"df_home", "df home"}, {"df_info", "df info"}, {"df_collect", "df collect"},
}

function DefenseScene.onButtonClicked(name)
    return DeckColumn.click(ACTIONS, name)
end

-- The defense base's scene is ready: the run starts at the record's wave.
function DefenseScene.onSceneReady()
    DefenseScene.running = false
    if not DefenseScene.expecting or StarBaseHelper:getMode() ~= StarBase.modeAttack then
        return
    end
    DefenseScene.expecting = false
    DefenseScene.running = true
    defense_logic_prepareToStart()
    note("run starts at wave " .. defense_logic_getWaveNumber() .. "; " .. describeInfo())
end

-- The panel follows the defense battle (no other), a line to the journal
-- every 5 s.
function DefenseScene.update(dt)
    if not DefenseScene.running or StarBaseHelper:getMode() ~= StarBase.modeAttack or
        not StarBaseHelper:inBattle() then
        return
    end
    DefenseScene.sinceShown = DefenseScene.sinceShown + dt
    if DefenseScene.sinceShown >= 5 then
        DefenseScene.sinceShown = 0
        note(Defense.describe())
    end
end

function DefenseScene.attach(root, screenSize, addButton, addText)
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
    DefenseScene.text = addText(root, "df_lines", "", Vec2(16, screenSize.y - 330), Vec2(screenSize.x - 220, 200))
end

function DefenseScene.detach()
    DefenseScene.text = nil
end
