-- The ratings scene: the rating boards (global, country, corporations,
-- league) and the player's profile, the league badge with its seen flag, the
-- strongest top with the player's place and its credits, and the recruiting
-- board with its post and buy buttons. Every request's answer is read when
-- its notification comes and journalled as one line.

RatingsScene = {lines = {}}

local function rankText(rating)
    local rank = rating:getElem("currentRank"):getInt()
    return string.format("%s%s", ratings_getRankName(rank), rating:getElem("isGold"):getBool() and " (gold)" or "")
end

local function playerText(player)
    return string.format("%d %s [%s] %s", player:getElem("rank"):getInt(), player:getElem("playerName"):getString(),
                         player:getElem("countryCode"):getString(), rankText(player:getElem("ratingInfo")))
end

-- The first `count` entries of an array, each through `describe`.
local function firstOf(array, count, describe)
    local parts = {}
    for i = 0, math.min(count, array:getNumElems()) - 1 do
        parts[#parts + 1] = describe(plist_getElemByIndex(array, i))
    end
    return table.concat(parts, "; ")
end

local function show(line)
    GameEvents.write(line)
    table.insert(RatingsScene.lines, 1, line)
    while #RatingsScene.lines > 5 do
        table.remove(RatingsScene.lines)
    end
    if RatingsScene.text then
        RatingsScene.text:text():change(table.concat(RatingsScene.lines, "\n"))
    end
end

local function playersBoard(title, data)
    local players = data:getElem("players")
    return string.format("%s: season %d '%s', %d players: %s", title, data:getElem("seasonState"):getInt(),
                         data:getElem("seasonInfo"):getElem("name"):getString(), players:getNumElems(),
                         firstOf(players, 3, playerText))
end

-- ---- The answers ----
local READERS = {
    onGlobalRatingResponse = function()
        return playersBoard("global rating", ratings_globalRatingData())
    end,
    onCountryRatingResponse = function()
        return playersBoard("country rating", ratings_countryRatingData())
    end,
    onCorporationsRatingResponse = function()
        local data = ratings_corporationRatingData()
        return "corporations rating: " .. firstOf(data:getElem("players"), 3, function(c)
            return string.format("%s [%s] %d medals, logo %d", c:getElem("corporationName"):getString(),
                                 c:getElem("countryCode"):getString(), c:getElem("medals"):getInt(),
                                 c:getElem("logo"):getElem("shape"):getInt())
        end)
    end,
    onCorporationsLeagueRatingResponse = function()
        local data = ratings_corporationLeagueRatingData()
        local own = data:getElem("playerCorporation")
        return string.format("league rating: %s; own corporation '%s' place %d, %d blue credits",
                             firstOf(data:getElem("corporations"), 3, function(c)
                                 return string.format("%d %s", c:getElem("place"):getInt(),
                                                      c:getElem("name"):getString())
                             end), own:getElem("id"):getString(), own:getElem("place"):getInt(),
                             own:getElem("blueCreditsNumber"):getInt())
    end,
    onPlayerProfileResponse = function()
        local data = ratings_playerProfileData()
        local common = data:getElem("commonInfo")
        local duels = data:getElemByPath("performance.duels")
        return string.format("profile: %s, %s, %s of %s; global %d (%d), country %d (%d); duels %s overall, "
                             .. "%s this month; league %d; base rank %s",
                             common:getElem("playerName"):getString(), rankText(common:getElem("ratingInfo")),
                             common:getElem("corporationRole"):getString(),
                             common:getElem("corporationName"):getString(), data:getElem("globalRank"):getInt(),
                             data:getElem("globalChanges"):getInt(), data:getElem("countryRank"):getInt(),
                             data:getElem("countryRankChanges"):getInt(), duels:getElem("overall"):getString(),
                             duels:getElem("month"):getString(), data:getElem("playerLeague"):getInt(),
                             ratings_getRankName(StarBaseHelper:getPlayerRankHelper():currentRank()))
    end,
    onStrongestTopListResponse = function()
        local data = strongestTop_getListData()
        local place = data:getElem("myIndex"):getInt()
        local reward = strongestTop_getReward()
        return string.format("strongest top: %s; own place %d worth %d credits; reward %d with %d items; duel %d",
                             firstOf(data:getElem("players"), 5, playerText), place,
                             strongestTop_getRewardCreditsCount(place), reward:getId(), reward:getItemsCount(),
                             strongestTop_getDuelStateData():getElem("status"):getInt())
    end,
    onStrongestTopDuelResponse = function()
        local data = strongestTop_getDuelStateData()
        return "strongest top duel: status " .. data:getElem("status"):getInt()
    end,
    onPlayerRequestResponse = function()
        local own = recruiting_playerRecruitingRequest()
        return string.format("recruiting request: status %d, %s (%s) rank %s, price %d",
                             own:getElem("status"):getInt(), own:getElem("playerName"):getString(),
                             own:getElem("playerID"):getString(), ratings_getRankName(own:getElem("rank"):getInt()),
                             own:getElem("price"):getInt())
    end,
    onRecruitingBoardStateResponse = function()
        local board = recruiting_getReqruitingBoardState()
        local requests = board:getElem("requests")
        RatingsScene.firstRecruit = requests:getNumElems() > 0
            and plist_getElemByIndex(requests, 0):getElem("playerID"):getString() or nil
        return string.format("recruiting board: %s; countries %s",
                             firstOf(requests, 3, function(r)
                                 return string.format("%s %s %d crystals", r:getElem("playerName"):getString(),
                                                      ratings_getRankName(r:getElem("rank"):getInt()),
                                                      r:getElem("price"):getInt())
                             end), firstOf(board:getElem("countries"), 8, function(c) return c:getString() end))
    end,
}

function RatingsScene.onResponse(name)
    local reader = READERS[name]
    if reader and RatingsScene.text then
        show(reader())
    end
end

local function leagueText()
    local league = StarBaseHelper:getPlayerLeague()
    return string.format("league %d (last %d), seen %s, needs headquarters %d", league:getLeagueId(),
                         league:getLastLeagueId(), tostring(league:isPlayerSee()),
                         PlayerLeague:getInfo_minHQ(league:getLeagueId()))
end

-- The first unclaimed league reward of the events list.
local function leagueReward()
    local H = PlayerRewardsHelper
    for index = 0, H:getCount(PlayerRewards.EVENTS) - 1 do
        local id = H:getRewardId(PlayerRewards.EVENTS, index)
        if H:getRewardType(PlayerRewards.EVENTS, id) == PlayerReward.LEAGUE_TUTORIAL
            and not H:getRewardClaimed(PlayerRewards.EVENTS, id) then
            return id
        end
    end
    return nil
end

-- ---- The buttons ----
local ACTIONS = {
    rt_global = function()
        show("ratings global asked: " .. tostring(ratings_getGlobalRating()))
    end,
    rt_reglobal = function()
        ratings_clear()
        show("ratings cleared, global asked: " .. tostring(ratings_getGlobalRating()))
    end,
    rt_country = function()
        show("ratings country asked: " .. tostring(ratings_getCountryRating(nil)))
    end,
    rt_corps = function()
        show("ratings corporations asked: " .. tostring(ratings_getCorporationsRating()))
    end,
    rt_league = function()
        show("ratings league asked: " .. tostring(ratings_getCorporationsLeagueRating()))
    end,
    rt_profile = function()
        show("ratings own profile asked: " .. tostring(ratings_getPlayerProfile("")))
    end,
    rt_badge = function()
        show("league badge: " .. leagueText() .. "; rewards asked: "
             .. tostring(PlayerRewardsHelper:loadEventsRewardsList(PlayerReward.LEAGUE_TUTORIAL)))
    end,
    rt_promote = function()
        local id = leagueReward()
        if id then
            PlayerRewardsHelper:applyReward(PlayerRewards.EVENTS, id)
        end
        show(string.format("league reward %s claimed: %s", tostring(id), leagueText()))
    end,
    rt_seen = function()
        StarBaseHelper:getPlayerLeague():setPlayerSee()
        show("league seen: " .. leagueText())
    end,
    rt_top = function()
        show(string.format("strongest top asked: %s (notice %s, emperor %s, own place %d)",
                           tostring(strongestTop_requestList()), tostring(StarBaseHelper:hasStrongestTopNotif()),
                           StarBaseHelper:getGalaxyImperorName(),
                           StarBaseHelper:getPlayerRankHelper():strongestTopPlace()))
        StarBaseHelper:clearStrongestTopNotif()
    end,
    rt_topclaim = function()
        local before = StarBaseHelper:getResourceWS(ResourceWS.BLUE_CREDITS)
        strongestTop_requestClaimReward()
        show(string.format("strongest top reward claimed: blue credits %d -> %d", before,
                           StarBaseHelper:getResourceWS(ResourceWS.BLUE_CREDITS)))
    end,
    rt_board = function()
        show(string.format("recruiting board asked: %s (expired notice %s)",
                           tostring(recruiting_getRecruitingBoardState("", 10, RecruitinigFilter.PlayerRank, 2,
                                                                       "en", 500)),
                           tostring(recruiting_isPlayerRequestExpired())))
        recruiting_setPlayerRequestExpiredSee()
    end,
    rt_post = function()
        show("recruiting post asked: " .. tostring(recruiting_addRequestToBoard("en,ru")))
    end,
    rt_buy = function()
        show(string.format("recruiting buy %s asked: %s", tostring(RatingsScene.firstRecruit),
                           tostring(recruiting_buyRequest(RatingsScene.firstRecruit or ""))))
    end,
}

local BUTTONS = {
    {"rt_global", "rt global"}, {"rt_reglobal", "rt reglobal"}, {"rt_country", "rt country"},
    {"rt_corps", "rt corps"}, {"rt_league", "rt league"}, {"rt_profile", "rt profile"},
    {"rt_badge", "rt badge"}, {"rt_promote", "rt promote"}, {"rt_seen", "rt seen"}, {"rt_top", "rt top"},
    {"rt_topclaim", "rt top claim"}, {"rt_board", "rt board"}, {"rt_post", "rt post"}, {"rt_buy", "rt buy"},
}

function RatingsScene.onButtonClicked(name)
    local action = ACTIONS[name]
    if not action then
        return false
    end
    action()
    return true
end

-- The deck's two right columns, ten and four rows; the last five lines on the lower left.
function RatingsScene.attach(root, screenSize, addButton, addText)
    for i, button in ipairs(BUTTONS) do
        local column = math.floor((i - 1) / 10)
        local row = (i - 1) % 10
        addButton(root, button[1], button[2], screenSize.x - 176 * (column + 1), 16 + 64 * row)
    end
    RatingsScene.text = addText(root, "rt_lines", "", Vec2(16, screenSize.y - 330), Vec2(screenSize.x - 400, 200))
end

function RatingsScene.detach()
    RatingsScene.text = nil
end
