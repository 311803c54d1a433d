-- The player account scene, a deck of its own: "ac consent" shows the
-- agreements the server sent (their texts in the interface language) and
-- "ac accept" accepts them; "ac email" sets the player's address; "ac gc"
-- signs in to Game Center, whose identity may belong to another base: the
-- account-choice popup then names it and "ac keep" or "ac switch" decides
-- (the switch restarts on that account); "ac token" asks for a migration
-- token and "ac check" checks it, whose account "ac switch" then moves to; "ac coupon" types a coupon code (twice:
-- the second is refused); "ac lang" switches the interface language and back;
-- "ac offer" shows the authorization offer panel. "ac consent" first shows
-- whether offline mode's file is still there: the completed offline part
-- that "om" held (read at the start under the launch setting and the
-- developer setting) was taken at the own base's first scene, and the mode
-- removed itself with the file. Each step is journalled.
-- The migration token is a secret: only the events' names and its lifetime
-- reach the journal.

require("ui/DeckColumn")

AccountsScene = {}

local COUPON = "STARDUST100"

local function note(text)
    GameEvents.write("accounts scene " .. text)
end

local function text(id)
    return localization_getString(id, id)
end

-- The secret-key events journal their names and figures, never the token.
local installHandlers = DeckColumn.handlerInstaller(function(handler)
    handler.onSecretKeyObtained = function(self, token, ttl)
        AccountsScene.token = token ~= "Error" and token or nil
        GameEvents.write("onSecretKeyObtained ttl " .. tostring(ttl))
    end
    handler.onSecretKeyValidated = function(self, accountId, level, rank)
        AccountsScene.checkedAccount = accountId
        GameEvents.write(string.format("onSecretKeyValidated level %d rank %d", level, rank))
    end
    handler.onSecretKeyInvalidated = function(self, reason)
        GameEvents.write("onSecretKeyInvalidated " .. tostring(reason))
    end
    -- The account-choice popup: the other base's name and rank.
    handler.onAccountServiceHasConnectedBase = function(self)
        GameEvents.write("onAccountServiceHasConnectedBase")
        note(string.format("popup '%s': %s, rank %d%s", text("accounts_switch"),
                           game_account_getServiceConnectedBaseName(), game_account_getServiceConnectedBaseRank(),
                           game_account_isServiceConnectedBaseNewEmpty() and " (new)" or ""))
    end
end)
installHandlers()

local function consentPopup()
    if not gdpr_hasAgreements() then
        note("consent: no agreements")
        return
    end
    local parts = {}
    for _, kind in ipairs({gdpr.TERMS_OF_SERVICE, gdpr.PRIVACY_POLICY, gdpr.OPTING_OUT}) do
        parts[#parts + 1] = tostring(gdpr_getAgreementText(kind))
        gdpr_setAgreementSee(kind)
    end
    gdpr_setPlayerSee()
    gdpr_agreementsView()
    note(string.format("consent '%s': need accept %s, show %s: %s", text("accounts_consent"),
                       tostring(gdpr_needAcceptAgreements()), tostring(gdpr_needShowToPlayer()),
                       table.concat(parts, " | ")))
end

local function offerPanel()
    local offer = StarBaseHelper:getAuthorization()
    if not offer:isValid() then
        offer:seeOffer()
        note("offer panel: no sign-in provider offers it")
        return
    end
    offer:seeOffer()
    note(string.format("offer panel: available %s, %d s left", tostring(offer:isOfferAvaliable()),
                       offer:getOfferRemainTime()))
end

-- Whether offline mode's file is still in the documents folder.
local function offlineState()
    note("offline: saved state 'om' " .. (file_isExists(file.stDocuments, "om") and "still there" or "removed"))
end

local ACTIONS = {
    ac_consent = function()
        offlineState()
        consentPopup()
    end,
    ac_accept = function()
        gdpr_accept()
        note(string.format("'%s': need accept %s, accepted at %d", text("accounts_accept"),
                           tostring(gdpr_needAcceptAgreements()), gdpr_getAcceptTimestamp()))
    end,
    ac_email = function()
        note("email: " .. tostring(gdpr_setEmail("pilot@example.org")) .. " " .. tostring(gdpr_getEmail()))
    end,
    ac_gc = function()
        game_account_loginGameCenter()
        note("game center sign-in")
    end,
    ac_keep = function()
        note("keep: " .. tostring(game_account_cancelServiceAwaiting()))
    end,
    -- The choice popup's switch when a base is offered, else the migration's
    -- confirmation of the account the token named.
    ac_switch = function()
        if game_account_hasServiceAwaiting() then
            note("switch: " .. tostring(game_account_changeBase()))
        elseif AccountsScene.checkedAccount then
            accMigration_perform(AccountsScene.checkedAccount)
            note("switch to the token's account")
        else
            note("switch: nothing to switch to")
        end
    end,
    ac_token = function()
        note("token asked: " .. tostring(accMigration_obtainKey()))
    end,
    ac_check = function()
        accMigration_checkKeyOnServer(AccountsScene.token or "")
        note("token checked")
    end,
    ac_coupon = function()
        note("coupon: " .. tostring(coupons_useKey(COUPON)))
    end,
    ac_lang = function()
        local language = StarBaseHelper:getLanguage() == 0 and 1 or 0
        note(string.format("language %d: %s, '%s'", language, tostring(StarBaseHelper:setLanguage(language)),
                           text("accounts_accept")))
    end,
    ac_offer = offerPanel,
}

local BUTTONS = {
    {"ac_consent", "ac consent"}, {"ac_accept", "ac accept"}, {"ac_email", "ac email"}, {"ac_gc", "ac gc"},
    {"ac_keep", "ac keep"}, {"ac_switch", "ac switch"}, {"ac_token", "ac token"}, {"ac_check", "ac check"},
    {"ac_coupon", "ac coupon"}, {"ac_lang", "ac lang"}, {"ac_offer", "ac offer"},
}

function AccountsScene.onButtonClicked(name)
    installHandlers()
    return DeckColumn.click(ACTIONS, name)
end

function AccountsScene.attach(root, screenSize, addButton, addText)
    installHandlers()
    DeckColumn.addButtons(root, screenSize, addButton, BUTTONS)
end

function AccountsScene.detach()
end
