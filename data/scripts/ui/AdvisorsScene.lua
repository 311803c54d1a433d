-- The advisors scene: a panel of the two advisors (time left, level,
-- bonuses, the titan-for-energy exchange preview) and the mini-boost shop
-- (prices, values and end times). "advisors" shows the panel; each
-- tap of "adv step" runs the next step of the sample: exchange titan for
-- energy, buy a titan production boost, buy a capacity boost. "adv offer"
-- asks the advisor offer for the mines' kind and saves the profiles; after a
-- restart it journals what the saved offer holds. "adv hire" hires the
-- special advisor through the developer's purchase. Each step is journalled.

AdvisorsScene = {shown = false, step = 0}

local BONUSES = {
    {"drone", PremiumAdvisor.btDron}, {"mining", PremiumAdvisor.btMining}, {"units", PremiumAdvisor.btUnits},
    {"exchange", PremiumAdvisor.btExchange}, {"loot", PremiumAdvisor.btLoot},
}

-- The shop's boosts: {name, kind, target}.
local SHOP = {
    {"titan production", MiniBoost.mbpResourceProduce, resources.rtTitan},
    {"energy production", MiniBoost.mbpResourceProduce, resources.rtEnergy},
    {"unit places", MiniBoost.mbpCapacity, -1},
    {"Gattling damage", MiniBoost.mbpDamageBuild, Building.btGattlingTower},
}

local EXCHANGE_COUNT = 40

local function advisorLine(name, a)
    if not a then
        return name .. ": none"
    end
    local bonuses = {}
    for _, b in ipairs(BONUSES) do
        if a:isActiveBonus(b[2]) then
            bonuses[#bonuses + 1] = b[1]
        end
    end
    return string.format("%s: %s, level %d, %d s left%s; bonuses %s; can buy %s", name,
                         a:isActive() and "active" or "inactive", a:getLevel(), a:getAdvisorTimeLeft(),
                         a:isHasFinishTime() and "" or " (no finish)",
                         #bonuses > 0 and table.concat(bonuses, " ") or "none", tostring(a:isCanBuy()))
end

local function exchangeLine()
    local a = StarBaseHelper:getPremiumAdvisor()
    return string.format("exchange titan for energy at %.2f: up to %d titan, %d titan give %d energy",
                         a:getExchangeRatio(), a:getMaxNumResourceForExchange(resources.rtTitan, resources.rtEnergy),
                         EXCHANGE_COUNT,
                         a:getNumDestResourceAfterExchange(resources.rtTitan, resources.rtEnergy, EXCHANGE_COUNT))
end

local function shopLine(boost)
    local ends = MiniBoostsHelper:getBoostEndTimestamp(boost[2], boost[3])
    local left = ends > 0 and string.format("ends in %d s", ends - getServerTimeCurrent()) or "not active"
    return string.format("  %s: %d crystals for +%d for %d h, now +%d, %s", boost[1],
                         MiniBoostsHelper:getBoostPrice(boost[2], boost[3]),
                         MiniBoostsHelper:config_getBoostValue(boost[2], boost[3]),
                         MiniBoostsHelper:config_getBoostDuration(boost[2], boost[3]),
                         MiniBoostsHelper:getBoostValue(boost[2], boost[3]), left)
end

-- The figures the boosts change: the titan mine's store and rate, the ports' places.
local function figuresLine()
    local parts = {}
    for uid, object in pairs(MapObject and MapObject.mines or {}) do
        local mine = object.building
        if mine and mine:getResourceType() == resources.rtTitan then
            parts[#parts + 1] = string.format("titan mine %d: %d collected", uid, mine:getCollected())
        end
    end
    for i = 0, StarBaseHelper:getStarportsCount() - 1 do
        local p = StarBaseHelper:getStarportAtIndex(i)
        parts[#parts + 1] = string.format("port %d places %d", p:getUID(), p:units_getTotalCapacity())
    end
    parts[#parts + 1] = string.format("titan %d, energy %d, drones %d", StarBaseHelper:getResource(resources.rtTitan),
                                      StarBaseHelper:getResource(resources.rtEnergy),
                                      StarBaseHelper:getDronsCountWithAdditional())
    return table.concat(parts, ", ")
end

function AdvisorsScene.describe()
    local lines = {}
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return lines
    end
    lines[#lines + 1] = advisorLine("premium", StarBaseHelper:getPremiumAdvisor())
    lines[#lines + 1] = advisorLine("special", StarBaseHelper:getSpecialAdvisor())
    local first = StarBaseHelper:getActiveAdvisorWithMinTimeLeft()
    lines[#lines + 1] = string.format("ending first: %s", first and ("level " .. first:getLevel()) or "none")
    lines[#lines + 1] = exchangeLine()
    lines[#lines + 1] = "boost shop (from headquarters level " .. MiniBoostsHelper:config_getMinHQLevel() .. "):"
    for _, boost in ipairs(SHOP) do
        lines[#lines + 1] = shopLine(boost)
    end
    lines[#lines + 1] = figuresLine()
    return lines
end

function AdvisorsScene.show()
    if AdvisorsScene.text then
        AdvisorsScene.text:text():change(AdvisorsScene.shown and table.concat(AdvisorsScene.describe(), "\n") or "")
    end
end

local STEPS = {
    {"exchange titan for energy", function()
        return StarBaseHelper:getPremiumAdvisor():exchangeResource(resources.rtTitan, EXCHANGE_COUNT, resources.rtEnergy)
    end},
    {"buy titan production", function()
        MiniBoostsHelper:onBuy(MiniBoost.mbpResourceProduce, resources.rtTitan)
        return MiniBoostsHelper:getBoostValue(MiniBoost.mbpResourceProduce, resources.rtTitan) > 0
    end},
    {"buy unit places", function()
        MiniBoostsHelper:onBuy(MiniBoost.mbpCapacity, -1)
        return MiniBoostsHelper:getBoostValue(MiniBoost.mbpCapacity, -1) > 0
    end},
}

function AdvisorsScene.nextStep()
    AdvisorsScene.step = AdvisorsScene.step + 1
    local step = STEPS[AdvisorsScene.step]
    if not step then
        GameEvents.write("advisors step " .. AdvisorsScene.step .. ": nothing to do")
        return false
    end
    local done = step[2]()
    GameEvents.write(string.format("advisors step %d %s: %s; %s", AdvisorsScene.step, step[1], tostring(done),
                                   figuresLine()))
    AdvisorsScene.show()
    return done
end

-- The scripts answer a boost's end, so that the base drops what it gave.
function AdvisorsScene.onMiniBoostFinished(kind, target)
    MiniBoostsHelper:onFinish(kind, target)
    GameEvents.write("advisors: boost " .. kind .. " " .. target .. " over; " .. figuresLine())
    AdvisorsScene.show()
end

-- The saved offer in the server profile: "<kind> in <days> d, delay index <n>".
local function savedOfferLine()
    local saved = Profiles.server and Profiles.server:getElem("offer_for_advisor")
    local kind = saved and saved:getElem("oatMine")
    if not kind then
        return "no saved offer"
    end
    local countdown = kind:getElem("countdown"):getInt()
    return string.format("saved oatMine in %.1f d, delay index %d", (countdown - getServerTimeCurrent()) / 86400,
                         kind:getElem("delayIndex"):getInt())
end

-- Before the restart the offer is shown once and the profiles saved; after
-- it, what the server profile kept.
function AdvisorsScene.offerStep()
    local offer = game_getOfferForAdvisor()
    if offer:isActive(OfferForAdvisor.oatMine) then
        local shown = GUICallbackCenter.offerAdvisor(OfferForAdvisor.oatMine)
        game_saveProfile()
        GameEvents.write(string.format("advisor offer: shown %s, need show %d, active now %s, %s", tostring(shown),
                                       offer:getNeedShow(), tostring(offer:isActive(OfferForAdvisor.oatMine)),
                                       savedOfferLine()))
        return shown
    end
    GameEvents.write(string.format("advisor offer after the restart: active %s, %s", tostring(
        offer:isActive(OfferForAdvisor.oatMine)), savedOfferLine()))
    return true
end

function AdvisorsScene.hire()
    local special = StarBaseHelper:getSpecialAdvisor()
    local hired = special:debugBuy(PremiumAdvisor.alSpecial1)
    GameEvents.write(string.format("advisors hire: %s; %s; %s", tostring(hired), advisorLine("special", special),
                                   figuresLine()))
    AdvisorsScene.show()
    return hired
end

function AdvisorsScene.onButtonClicked(name)
    if name == "advisors" then
        AdvisorsScene.addStepButtons()
        AdvisorsScene.shown = true
        AdvisorsScene.show()
        GameEvents.write("advisors panel: " .. table.concat(AdvisorsScene.describe(), " | "))
        return true
    elseif name == "adv_step" then
        AdvisorsScene.nextStep()
        return true
    elseif name == "adv_offer" then
        AdvisorsScene.offerStep()
        return true
    elseif name == "adv_hire" then
        AdvisorsScene.hire()
        return true
    end
    return false
end

-- The HUD's fourth column, slots 3 to 6, and the lines over the map's upper
-- left: "advisors" in slot 6; the step buttons (slots 3 to 5) come with the
-- panel, since before it they would stand over map cells the earlier scenes tap.
function AdvisorsScene.attach(root, screenSize, addButton, addText)
    addButton(root, "advisors", "advisors", screenSize.x - 704, 16 + 64 * 6)
    AdvisorsScene.text = addText(root, "advisor_lines", "", Vec2(16, 200), Vec2(screenSize.x - 736, 300))
    AdvisorsScene.addStepButtonsTo = function()
        addButton(root, "adv_step", "adv step", screenSize.x - 704, 16 + 64 * 3)
        addButton(root, "adv_offer", "adv offer", screenSize.x - 704, 16 + 64 * 4)
        addButton(root, "adv_hire", "adv hire", screenSize.x - 704, 16 + 64 * 5)
    end
end

function AdvisorsScene.addStepButtons()
    if AdvisorsScene.addStepButtonsTo then
        AdvisorsScene.addStepButtonsTo()
        AdvisorsScene.addStepButtonsTo = nil
    end
end

function AdvisorsScene.detach()
    AdvisorsScene.text = nil
    AdvisorsScene.addStepButtonsTo = nil
end

function AdvisorsScene.update(dt)
    AdvisorsScene.sinceRefresh = (AdvisorsScene.sinceRefresh or 0) + dt
    if AdvisorsScene.shown and AdvisorsScene.sinceRefresh >= 1 then
        AdvisorsScene.sinceRefresh = 0
        AdvisorsScene.show()
    end
end
