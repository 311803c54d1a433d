-- The daily calendar and the two small shops: "daily" shows the calendar
-- (each day's state, crystals, antimatter and items, the current day and
-- the time to the next), "dr claim" claims the current day; a building day
-- asks for its building, which the scene places (a wall builds at once and
-- pays the day). "cs buy" buys the first safe of buildings cards (blue
-- credits, the sale's price while it runs) and lists the cards that came,
-- whole and by safe; "cr buy" buys the red credits pack for crystals. Each
-- step and each answer is journalled.

DailyScene = {shown = false}

local STATE_NAMES = {[DailyRewards.dsCanTake] = "available", [DailyRewards.dsTaken] = "taken",
                     [DailyRewards.dsProcessing] = "claimed", [DailyRewards.dsNotAvailable] = "not available"}
local ITEM_NAMES = {[DailyRewards.drResources] = "share", [DailyRewards.drModule] = "module",
                    [DailyRewards.drUnits] = "units", [DailyRewards.drBuilding] = "building",
                    [DailyRewards.drUnitProductionAccelerate] = "forced units", [DailyRewards.drBoost] = "power-up"}
local RESOURCE_NAMES = {[0] = "titan", [1] = "energy", [2] = "antimatter"}
local CREDITS_PACK = "red_pack"

local function calendar()
    return DailyRewardsHelper:getDailyRewardsHelper()
end

local function itemText(dr, day, index)
    local kind = dr:getRewardType(day, index)
    local name = ITEM_NAMES[kind] or tostring(kind)
    if kind == DailyRewards.drResources then
        return string.format("%s %d%% %s", name, dr:getRewardItemPercent(day, index),
                             RESOURCE_NAMES[dr:getResourceType(day, index)] or "?")
    elseif kind == DailyRewards.drModule then
        local module = dr:getModule(day, index)
        return string.format("%s tier %d%s", name, dr:getModuleTier(day, index),
                             module and (" type " .. module:getType()) or "")
    elseif kind == DailyRewards.drUnits then
        return string.format("%s %d of %d", name, dr:getRewardItemCount(day, index), dr:getUnitType(day, index))
    elseif kind == DailyRewards.drBuilding then
        return name .. " " .. Building:getTypeName(dr:getBuildingType(day, index))
    elseif kind == DailyRewards.drUnitProductionAccelerate then
        return string.format("%s %d", name, dr:getRewardItemCount(day, index))
    elseif kind == DailyRewards.drBoost then
        return string.format("%s %d/%d", name, dr:getPowerUpType(day, index), dr:getPowerUpTarget(day, index))
    end
    return name
end

function DailyScene.describe()
    local dr = calendar()
    if not dr or not dr:isValid() then
        return {"calendar: none"}
    end
    local lines = {string.format("calendar: %d days, current %d, can take %s, next day in %d s", dr:getDaysCount(),
                                 dr:getCurrentDay(), tostring(dr:checkCanTakeCurrentDay()),
                                 dr:getUpdateTableRemainingTime())}
    for day = 0, dr:getDaysCount() - 1 do
        local items = {}
        for i = 0, dr:getRewardsCount(day) - 1 do
            items[#items + 1] = itemText(dr, day, i)
        end
        lines[#lines + 1] = string.format("  day %d%s %s: %d crystals, %d antimatter, advisor %d crystals %d blue; %s",
                                          day, dr:isCurrentDay(day) and "*" or "",
                                          STATE_NAMES[dr:getDayState(day)] or "?", dr:getCrystalsCount(day),
                                          dr:getAntimatterCount(day), dr:getAdvisorCrystalsCount(day),
                                          dr:getAdvisorResourceWSCount(day, ResourceWS.BLUE_CREDITS),
                                          table.concat(items, ", "))
    end
    return lines
end

local function figuresLine()
    return string.format("crystals %d, titan %d, energy %d, antimatter %d, red credits %d, blue credits %d",
                         StarBaseHelper:getCrystals(), StarBaseHelper:getResource(resources.rtTitan),
                         StarBaseHelper:getResource(resources.rtEnergy),
                         StarBaseHelper:getResource(resources.rtAntimatter),
                         StarBaseHelper:getResourceWS(ResourceWS.RED_CREDITS),
                         StarBaseHelper:getResourceWS(ResourceWS.BLUE_CREDITS))
end

local function cardsText(shop)
    local all = {}
    for i = 0, shop:lastBoughtCardsCount() - 1 do
        all[#all + 1] = string.format("%s x%d", StarBaseHelper:getResourceTypeNameWS(shop:lastBoughtCardType(i)),
                                      shop:lastBoughtCardAmount(i))
    end
    local safes = {}
    for safe = 0, shop:lastBoughtSafesCount() - 1 do
        local cards = {}
        for i = 0, shop:lastBoughtCardsCountInSafe(safe) - 1 do
            cards[#cards + 1] = string.format("%s x%d",
                                              StarBaseHelper:getResourceTypeNameWS(shop:lastBoughtCardTypeInSafe(safe, i)),
                                              shop:lastBoughtCardAmountInSafe(safe, i))
        end
        safes[#safes + 1] = string.format("safe %d: %s", safe, table.concat(cards, ", "))
    end
    return string.format("cards %s; %s", table.concat(all, ", "), table.concat(safes, "; "))
end

function DailyScene.describeShops()
    local shop = CardsShopHelper:getCardsShopHelper()
    local credits = CreditsShopHelper:getCreditsShopHelper()
    if not shop or not credits then
        return {}
    end
    local prices = {}
    for pack = CardsShop.ptBuildingsCards, CardsShop.ptRandomCards do
        local safes = {}
        for safe = 0, 2 do
            safes[#safes + 1] = string.format("%d%s", shop:getResultPrice(pack, safe),
                                              shop:canBuyPack(pack, safe) and "" or " (short)")
        end
        prices[#prices + 1] = shop:getPackTypeName(pack) .. " " .. table.concat(safes, "/")
    end
    return {string.format("cards shop (headquarters %d): %s", shop:getNeedHQLevel(), table.concat(prices, ", ")),
            "last " .. cardsText(shop),
            string.format("credits pack %s: %d + %d free for %d crystals", CREDITS_PACK,
                          credits:getCount(CREDITS_PACK, false), credits:getCount(CREDITS_PACK, true),
                          credits:getCrystalsCost(CREDITS_PACK))}
end

function DailyScene.show()
    if not DailyScene.text then
        return
    end
    local lines = {}
    if DailyScene.shown then
        for _, line in ipairs(DailyScene.describe()) do
            lines[#lines + 1] = line
        end
        for _, line in ipairs(DailyScene.describeShops()) do
            lines[#lines + 1] = line
        end
    end
    DailyScene.text:text():change(table.concat(lines, "\n"))
end

function DailyScene.claim()
    local dr = calendar()
    if not dr or not dr:checkCanTakeCurrentDay() then
        GameEvents.write("daily claim: nothing to take")
        return
    end
    local day = dr:getCurrentDay()
    dr:claimReward(day)
    GameEvents.write(string.format("daily claim %d: %s; %s", day, STATE_NAMES[dr:getDayState(day)] or "?",
                                   figuresLine()))
    DailyScene.show()
end

-- A building day: the scene places the building; reaching level 1 pays the day.
function DailyScene.onBuildBuilding(buildingType)
    local name = Building:getTypeName(buildingType)
    local cell = Construction and Construction.findPlace(buildingType)
    local building = cell and StarBaseHelper:createBuilding(buildingType, cell, false)
    if not building then
        GameEvents.write("daily building: " .. name .. " refused")
        return
    end
    GameEvents.write(string.format("daily building: %s %d at level %d; %s", name, building:getUID(),
                                   building:getLevel(), figuresLine()))
    DailyScene.show()
end

function DailyScene.onCalendarChanged()
    if DailyScene.shown then
        GameEvents.write("daily: " .. table.concat(DailyScene.describe(), " | "))
    end
    DailyScene.show()
end

function DailyScene.buySafe()
    local shop = CardsShopHelper:getCardsShopHelper()
    local bought = shop:buyPack(CardsShop.ptBuildingsCards, 0)
    GameEvents.write(string.format("cards shop buy %s safe 0 for %d: %s; %s",
                                   shop:getPackTypeName(CardsShop.ptBuildingsCards),
                                   shop:getResultPrice(CardsShop.ptBuildingsCards, 0), tostring(bought), figuresLine()))
end

function DailyScene.onBuyCardPack()
    GameEvents.write("cards shop bought: " .. cardsText(CardsShopHelper:getCardsShopHelper()) .. "; " .. figuresLine())
    DailyScene.show()
end

function DailyScene.buyCredits()
    CreditsShopHelper:getCreditsShopHelper():buy(CREDITS_PACK)
    GameEvents.write("credits shop buy " .. CREDITS_PACK .. ": " .. figuresLine())
    DailyScene.show()
end

function DailyScene.onButtonClicked(name)
    if name == "daily" then
        DailyScene.shown = true
        GameEvents.write("daily panel: " .. table.concat(DailyScene.describe(), " | ") .. " | " ..
                         table.concat(DailyScene.describeShops(), " | "))
        DailyScene.show()
        return true
    elseif name == "dr_claim" then
        DailyScene.claim()
        return true
    elseif name == "cs_buy" then
        DailyScene.buySafe()
        return true
    elseif name == "cr_buy" then
        DailyScene.buyCredits()
        return true
    end
    return false
end

-- The fifth column's slots 0 to 3, above the attack's; the lines over the
-- map's lower middle.
function DailyScene.attach(root, screenSize, addButton, addText)
    local x = screenSize.x - 880
    addButton(root, "daily", "daily", x, 16)
    addButton(root, "dr_claim", "dr claim", x, 16 + 64)
    addButton(root, "cs_buy", "cs buy", x, 16 + 64 * 2)
    addButton(root, "cr_buy", "cr buy", x, 16 + 64 * 3)
    DailyScene.text = addText(root, "daily_lines", "", Vec2(16, 624), Vec2(screenSize.x - 912, 200))
end

function DailyScene.detach()
    DailyScene.text = nil
end

function DailyScene.update(dt)
    DailyScene.sinceRefresh = (DailyScene.sinceRefresh or 0) + dt
    if DailyScene.shown and DailyScene.sinceRefresh >= 1 then
        DailyScene.sinceRefresh = 0
        DailyScene.show()
    end
end
