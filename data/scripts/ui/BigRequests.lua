-- The HUD's data sets, fetched through the big-request cache: the player
-- settings (a config the server sends with the profile) name each set's
-- address. The "data_sets" button walks through four steps: query "news"
-- (the first query waits for its download), query it again (answered at
-- once from what the cache holds), refresh it with a later time (downloaded
-- again), and query the temporary set "daily". Each step and each answer
-- writes a journal line; the answer's entries and time stamp show on the HUD.

BigRequests = {NAME = "news", TEMPORARY = "daily", step = 0, shown = {}}

local ORDER = {"news", "daily"}

-- The set's address from the player settings; "" when the server named none.
function BigRequests.address(name)
    local settings = config_get(ctPlayerSettings)
    if not settings:isValid() then
        return ""
    end
    return settings:getElemByPath("big_requests." .. name):getString()
end

-- "title: entry, entry (received <server time>)" of an answer.
local function describe(elem, time)
    local entries = {}
    local list = elem:getElem("entries")
    for i = 0, list:getNumElems() - 1 do
        entries[#entries + 1] = plist_getElemByIndex(list, i):getString()
    end
    return string.format("%s: %s (received %d)", elem:getElem("title"):getString(), table.concat(entries, ", "),
                         time)
end

local function answer(name, failed, elem)
    local time = tools_getServerTime()
    BigRequests.shown[name] = failed == 0 and describe(elem, time) or "failed"
    BigRequests.times = BigRequests.times or {}
    BigRequests.times[name] = time
    game_journal(string.format("data set %s answered: failed %d, %s", name, failed, BigRequests.shown[name]))
    BigRequests.show()
end

function BigRequests.onNews(failed, elem)
    answer("news", failed, elem)
end

function BigRequests.onDaily(failed, elem)
    answer("daily", failed, elem)
end

local CALLBACKS = {news = "onNews", daily = "onDaily"}

-- Asks for a set; a set the cache does not hold yet gets its address.
function BigRequests.query(name, temporary)
    local atOnce = big_request_loader_query(name, "BigRequests", CALLBACKS[name], temporary)
    game_journal(string.format("data set %s queried: answered at once %s", name, tostring(atOnce)))
    if not atOnce then
        local url = BigRequests.address(name)
        if url ~= "" then
            big_request_loader_setUrl(name, url)
        end
    end
    return atOnce
end

-- A refresh one second later than the answer held: the cache downloads again.
function BigRequests.refresh(name)
    local time = (BigRequests.times and BigRequests.times[name] or 0) + 1
    game_journal(string.format("data set %s refreshed with time %d", name, time))
    big_request_loader_refresh(name, time)
end

function BigRequests.onTap()
    BigRequests.step = BigRequests.step + 1
    if BigRequests.step <= 2 then
        BigRequests.query(BigRequests.NAME, false)
    elseif BigRequests.step == 3 then
        BigRequests.refresh(BigRequests.NAME)
    else
        BigRequests.query(BigRequests.TEMPORARY, true)
    end
end

function BigRequests.describe()
    local lines = {}
    for _, name in ipairs(ORDER) do
        if BigRequests.shown[name] then
            lines[#lines + 1] = name .. " = " .. BigRequests.shown[name]
        end
    end
    return table.concat(lines, "\n")
end

function BigRequests.show()
    if BigRequests.text then
        BigRequests.text:text():change(BigRequests.describe())
    end
end

-- The button in the right-hand column (slot 7) and the answers' text to
-- its left; both under the HUD's root.
function BigRequests.attach(root, screenSize, addButton, addText)
    BigRequests.step = 0
    BigRequests.shown = {}
    addButton(root, "data_sets", "data sets", screenSize.x - 176, 16 + 64 * 7)
    BigRequests.text = addText(root, "data_sets_text", "", Vec2(screenSize.x - 656, 16 + 64 * 7),
                               Vec2(464, 120))
end

function BigRequests.detach()
    BigRequests.text = nil
end
