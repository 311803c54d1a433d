-- The chat's state as the HUD shows it: connected, the rooms joined, the
-- last message, or that the chat is not there (the main job runs without
-- an XMPP server unless one is started for it).

Chat = {state = "none", rooms = {}, messages = 0}

local function refresh()
    if HUD and HUD.refresh then
        HUD.refresh()
    end
end

function Chat.describe()
    local rooms = {}
    for index, _ in pairs(Chat.rooms) do
        rooms[#rooms + 1] = tostring(index)
    end
    table.sort(rooms)
    return string.format("chat: %s  rooms %s  messages %d", Chat.state,
                         #rooms > 0 and table.concat(rooms, ",") or "-", Chat.messages)
end

function onChatConnected()
    Chat.state = "connected"
    GameEvents.write("onChatConnected")
    refresh()
end

function onChatNotConnected()
    Chat.state = "not connected"
    GameEvents.write("onChatNotConnected")
    refresh()
end

function onChatDisconnected()
    Chat.state = "disconnected"
    Chat.rooms = {}
    GameEvents.write("onChatDisconnected")
    refresh()
end

function onChatRoomConnected(index)
    Chat.rooms[index] = true
    local names = {[GameChatRooms.rGlobal] = "global", [GameChatRooms.rCorporation] = "corporation",
                   [GameChatRooms.rTournament] = "tournament",
                   [GameChatRooms.rCorporationDonate] = "corporation donate"}
    GameEvents.write("onChatRoomConnected " .. tostring(index) .. " " .. (names[index] or "?"))
    refresh()
end

function onChatMessageReceived(message)
    Chat.messages = Chat.messages + 1
    refresh()
end
