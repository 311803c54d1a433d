-- The premium shop. "ps list" shows the shop page: every listed tab (title,
-- seen mark, icon) with its offers (name, price, reward, time left, the
-- background picture) and the discount sale's pictures; while an offer's
-- background is still on its way only the crystal packs are listed: the
-- process's first game start journals the list in the frame the own base's
-- profile came and its pictures were asked for, and "ps list" later shows
-- every tab once they are in.
-- "ps buy" buys the first ordinary offer through the store; "ps fail" buys
-- the next one, which the store declines; "ps advisor" buys the advisor
-- subscription in the store; "ps seen" marks the first unseen offer and the
-- first tab seen; "ps popup" shows the offer that pops up by itself and
-- notes it; "ps hud" shows the HUD's offer of the moment, which changes
-- every cfg_offerInHUDTime seconds. Each step is journalled; the purchases'
-- ends come as the handler's events.

PremiumShopScene = {}

-- The crystals tab's and the crystal packs' own pictures.
local LOCAL_MATERIALS = {
    {"crystal_offers_tab_icon", 0xff40c0ff},
    {"crystal_offer_1", 0xff3070b0}, {"crystal_offer_2", 0xff3a80c0}, {"crystal_offer_3", 0xff4490d0},
    {"crystal_offer_4", 0xff4ea0e0}, {"crystal_offer_5", 0xff58b0f0},
}
-- The purchase item of the special advisor's first level.
local ADVISOR_ITEM = 28
local PICTURE_SIZE = Vec2(48, 24)
local PICTURES_LEFT = 600
local PICTURES_TOP = 330

local function shop()
    return StarBaseHelper:getShopOffers()
end

local function rewardText(reward)
    local parts = {}
    for i = 0, reward:getItemsCount() - 1 do
        local item = reward:getItem(i)
        parts[#parts + 1] = string.format("%d of kind %d", item:getCount(), item:getType())
    end
    return #parts > 0 and table.concat(parts, ", ") or "nothing"
end

local function materialName(material)
    return material and material:getName() or "none"
end

-- One picture on the page, by its material's name.
function PremiumShopScene.showPicture(index, material)
    local root = PremiumShopScene.root
    if not root or not material then
        return
    end
    local element = UIElement_create("ps_picture_" .. index, true)
    root:addChild(element)
    element:setSize(PICTURE_SIZE)
    local column, row = index % 8, math.floor(index / 8)
    element:setPosition(Vec2(PICTURES_LEFT + column * (PICTURE_SIZE.x + 8), PICTURES_TOP + row * (PICTURE_SIZE.y + 8)),
                        true)
    element:image():setMaterial(material:getName(), false)
    PremiumShopScene.pictures[#PremiumShopScene.pictures + 1] = element
end

function PremiumShopScene.clearPictures()
    for _, element in ipairs(PremiumShopScene.pictures or {}) do
        element:remove(element)
    end
    PremiumShopScene.pictures = {}
end

-- What the offer list holds: the crystal packs alone while an offer's
-- background is on its way, else every tab's offers.
local function listKind(s)
    for i = 0, s:getLoadedOffersCount(nil, false, false) - 1 do
        if not s:getLoadedOffer(i, nil, false, false):isCrystals() then
            return "every tab"
        end
    end
    return "crystal offers only"
end

function PremiumShopScene.describe()
    local s = shop()
    PremiumShopScene.clearPictures()
    local lines = {string.format("premium shop: %s, %d tabs, %d offers (%d ordinary)", listKind(s),
                                 s:getLoadedTabsCount(true), s:getLoadedOffersCount(nil, true, false),
                                 s:getLoadedOffersCount(nil, true, true))}
    local pictures = 0
    for t = 0, s:getLoadedTabsCount(true) - 1 do
        local tab = s:getLoadedTab(t, true)
        lines[#lines + 1] = string.format("tab %s '%s'%s%s, icon %s, %d s left", tab:getUid(), tab:getTitle(),
                                          tab:isSeen() and " seen" or "", tab:isDiscount() and " discount" or "",
                                          materialName(tab:getIconMaterial()), tab:getRemainedTime())
        PremiumShopScene.showPicture(pictures, tab:getIconMaterial())
        pictures = pictures + 1
        for i = 0, s:getLoadedOffersCount(tab, true, false) - 1 do
            local offer = s:getLoadedOffer(i, tab, true, false)
            local content = offer:getContent()
            local background = content:createAndGetBackgroundMaterial()
            lines[#lines + 1] = string.format("  offer %s '%s' %s: %s, %d left, %d s, background %s", offer:getUid(),
                                              content:getLocalizedName(), offer:getLocalizedPrice(),
                                              rewardText(offer:getReward()),
                                              offer:getAvailableCount(), offer:getRemainedTime(),
                                              materialName(background))
            PremiumShopScene.showPicture(pictures, background)
            pictures = pictures + 1
        end
    end
    local sale = s:getDiscountTab()
    if sale then
        lines[#lines + 1] = string.format("sale pictures: hud %s, tab %s, shop %s, banner %s",
                                          materialName(sale:getHudModulesImageMaterial()),
                                          materialName(sale:getIconSaleTabMaterial()),
                                          materialName(sale:getIconShopImageMaterial()),
                                          materialName(sale:getBannerImageMaterial()))
        for _, material in ipairs({sale:getHudModulesImageMaterial(), sale:getIconShopImageMaterial(),
                                   sale:getBannerImageMaterial()}) do
            PremiumShopScene.showPicture(pictures, material)
            pictures = pictures + 1
        end
    end
    return lines
end

-- The process's first game start, on the own base: the list as it is
-- before the offers' pictures have come (a fresh home keeps none of them).
-- Only then: later bases find the pictures kept and may have them at once.
function PremiumShopScene.onFirstGameStart()
    if StarBaseHelper:getMode() ~= StarBase.modeOwn then
        return
    end
    local s = shop()
    local offers = {}
    for i = 0, s:getLoadedOffersCount(nil, false, false) - 1 do
        local offer = s:getLoadedOffer(i, nil, false, false)
        offers[#offers + 1] = string.format("%s (%d + %d crystals)", offer:getUid(), offer:crystalsCount(),
                                            offer:freeCrystalsCount())
    end
    GameEvents.write(string.format("premium shop at the start: %s, %d tabs, %d offers: %s", listKind(s),
                                   s:getLoadedTabsCount(false), #offers, table.concat(offers, ", ")))
end

-- The first listed ordinary offer at or after `position` (from 1).
local function ordinaryOffer(position)
    local s = shop()
    local count = s:getLoadedOffersCount(nil, true, true)
    if position > count then
        return nil
    end
    return s:getLoadedOffer(position - 1, nil, true, true)
end

local function buy(offer)
    if not offer then
        return {"buy: no offer"}
    end
    local ready = offer:isReadyToBuy()
    local line = string.format("buy %s (%s): ready %s, %d left, crystals %d", offer:getUid(),
                               offer:getContent():getLocalizedName(), tostring(ready), offer:getAvailableCount(),
                               StarBaseHelper:getCrystals())
    if ready then
        offer:startPurchase()
    end
    return {line}
end

local ACTIONS = {
    ps_list = function()
        return PremiumShopScene.describe()
    end,
    ps_buy = function()
        PremiumShopScene.bought = ordinaryOffer(1)
        return buy(PremiumShopScene.bought)
    end,
    ps_fail = function()
        return buy(ordinaryOffer(2))
    end,
    ps_after = function()
        local offer = PremiumShopScene.bought
        if not offer then
            return {"after: nothing bought"}
        end
        return {string.format("after %s: %d left, crystals %d, drawn %s", offer:getUid(), offer:getAvailableCount(),
                              StarBaseHelper:getCrystals(), rewardText(offer:getRandomRewardResult()))}
    end,
    ps_advisor = function()
        local advisor = StarBaseHelper:getSpecialAdvisor()
        local started = startPurchase(ADVISOR_ITEM)
        return {string.format("advisor purchase %s: started %s, active %s", getPurchaseItemName(ADVISOR_ITEM),
                              tostring(started), tostring(advisor and advisor:isActive()))}
    end,
    ps_advisor_after = function()
        local advisor = StarBaseHelper:getSpecialAdvisor()
        return {"advisor active " .. tostring(advisor and advisor:isActive())}
    end,
    ps_seen = function()
        local s = shop()
        local lines = {}
        for i = 0, s:getLoadedOffersCount(nil, true, true) - 1 do
            local offer = s:getLoadedOffer(i, nil, true, true)
            if offer then
                offer:setSeen()
                lines[#lines + 1] = "offer " .. offer:getUid() .. " seen"
                break
            end
        end
        local tab = s:getLoadedTab(0, true)
        if tab then
            tab:setSeen()
            lines[#lines + 1] = string.format("tab %s seen %s", tab:getUid(), tostring(tab:isSeen()))
        end
        return lines
    end,
    ps_popup = function()
        local s = shop()
        local offer = s:canShowOfferForcibly()
        if not offer then
            return {"popup: none now"}
        end
        ShopOffers.notifyAboutShowingForcedOffer()
        offer:setPopupIsShown(true)
        return {string.format("popup %s '%s'; again now: %s", offer:getUid(), offer:getContent():getLocalizedName(),
                              tostring(s:canShowOfferForcibly() ~= nil))}
    end,
    ps_hud = function()
        local s = shop()
        local count = s:getLoadedOffersCount(nil, true, true)
        if count == 0 then
            return {"hud offer: none"}
        end
        local period = ShopOffers.cfg_offerInHUDTime()
        local slot = math.floor(tools_getServerTime() / period) % count
        local offer = s:getLoadedOffer(slot, nil, true, true)
        return {string.format("hud offer %s for %d s: %s", offer:getUid(), period, offer:getContent():getLocalizedName())}
    end,
}

function PremiumShopScene.show(lines)
    if PremiumShopScene.text then
        PremiumShopScene.text:text():change(table.concat(lines, "\n"))
    end
    for _, line in ipairs(lines) do
        GameEvents.write(line)
    end
end

function PremiumShopScene.onButtonClicked(name)
    local action = ACTIONS[name]
    if not action then
        return false
    end
    PremiumShopScene.show(action())
    if HUD and HUD.refresh then
        HUD.refresh()
    end
    return true
end

function PremiumShopScene.attach(root, screenSize, addButton, addText)
    for _, entry in ipairs(LOCAL_MATERIALS) do
        ScriptMaterials.make(entry[1], Vec2(16, 16), entry[2])
    end
    PremiumShopScene.root = root
    PremiumShopScene.pictures = {}
    local names = {"ps_list", "ps_buy", "ps_after", "ps_fail", "ps_advisor", "ps_advisor_after", "ps_seen",
                   "ps_popup", "ps_hud"}
    -- Each label is its name with spaces; the one too long for a button's line is shortened.
    local labels = {ps_advisor_after = "ps adv. after"}
    for i, name in ipairs(names) do
        addButton(root, name, labels[name] or (name:gsub("_", " ")), screenSize.x - 176, 16 + 64 * (i - 1))
    end
    PremiumShopScene.text = addText(root, "ps_text", "", Vec2(16, 16), Vec2(560, 460))
end

function PremiumShopScene.detach()
    PremiumShopScene.text = nil
    PremiumShopScene.root = nil
    PremiumShopScene.pictures = {}
end
