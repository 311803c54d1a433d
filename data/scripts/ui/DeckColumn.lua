-- The panel of a deck scene that is one list of buttons, each running its
-- scene's action of the same name; the HUD's grid places them in order.

DeckColumn = {}

-- Runs the action named `name`; false when the scene has none of that name.
function DeckColumn.click(actions, name)
    local action = actions[name]
    if not action then
        return false
    end
    action()
    return true
end

-- Adds `buttons` ({name, label} pairs) in order, each at the place of one
-- column down the right edge that the HUD's grid takes as a wish.
function DeckColumn.addButtons(root, screenSize, addButton, buttons)
    for i, b in ipairs(buttons) do
        addButton(root, b[1], b[2], screenSize.x - 176, 16 + 64 * (i - 1))
    end
end

-- A function that hands the game's event handler to `install` once it
-- exists (the HUD may load before the game logic), and again whenever the
-- game logic makes a new one; scenes call it when loaded and when used.
function DeckColumn.handlerInstaller(install)
    local installedOn = nil
    return function()
        local handler = GameEvents and GameEvents.handler
        if not handler or handler == installedOn then
            return
        end
        installedOn = handler
        install(handler)
    end
end

-- Ends this base's game and sends `request` for the next base; answers
-- what the request answers (whether it was sent).
function DeckColumn.leaveFor(request)
    gameShutdown()
    return request()
end
