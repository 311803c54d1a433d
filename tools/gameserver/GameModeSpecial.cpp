// The special offers' paths: every slot folder's current offer, seen mark,
// purchase start, apply (answered with the sync actions the purchase
// brings), purchase cancel and offer cancel, the crystal price and the
// fortune's advertisement mark; and the profile's offers as the run left
// them (seen, bought, cancelled).
#include "GameMode.h"

#include "profile_data.pb.h"

#include <cstring>

namespace gameserver
{
namespace
{
namespace so = game_logic::special_offers;

// Folder names as they stand in the request paths. specialOfferOf and specialOfferActions compare
// against the same texts, so a folder added here alone would get handlers, yet answer get_current
// without data and apply_offer with an empty action list.
const char* const kFolders[] = {"special_offer",           "special_offer_discount",  "special_offer_fortune",
                                "special_offer_monetizer", "special_offer_buildings", "special_offer_discount_v2"};

// Takes the part between the prefix and the next slash:
// "proto_gs_api/special_offer_fortune/set_ad_see" gives "special_offer_fortune". The prefix is not
// compared, as the handlers here are registered under it; a path with no further slash gives an
// empty folder.
std::string folderOf(const std::string& path)
{
    const std::string prefix = "proto_gs_api/";
    const size_t slash = path.find('/', prefix.size());
    return slash == std::string::npos ? std::string() : path.substr(prefix.size(), slash - prefix.size());
}

void fixUrl(so::ResourceUrl& url, const std::string& base)
{
    // Both resolutions follow one rule: the 8 characters of "$SERVER/" give way to the base, which
    // has to end in a slash as baseUrl() does. With base "B/", "$SERVER/a.png" becomes "B/a.png".
    for (auto* list : {url.mutable_hi_res_urls(), url.mutable_low_res_urls()})
        for (auto& variant : *list)
            if (variant.url().compare(0, 8, "$SERVER/") == 0)
                variant.set_url(base + variant.url().substr(8));
}

template <class Message>
void fixBackgrounds(Message& message, const std::string& base)
{
    for (auto& background : *message.mutable_backgrounds())
        fixUrl(*background.mutable_image_url(), base);
    // Asked with has_ first, since mutable_ would create an absent icon and send an empty message
    // along.
    if (message.has_hud_icon_url())
        fixUrl(*message.mutable_hud_icon_url(), base);
}

// Fills in a complete record, because specialOfferActions serializes its list with required fields
// expected. What a caller leaves alone stays a level 0 btStarPort at (0, 0).
game_logic::builds::Build buildRecord(uint32_t uid)
{
    game_logic::builds::Build build;
    build.set_uid(uid);
    build.mutable_position()->set_x(0);
    build.mutable_position()->set_y(0);
    build.set_type(game_logic::builds::btStarPort);  // every field is required; the callers set their own
    build.set_state(0);
    build.set_level(0);
    return build;
}
}  // namespace

// The lambdas keep the action as a pointer, valid because it points to a string literal, and
// `this`, so the mode must outlive the handlers it installs.
void GameMode::installSpecialOffers(GameServer& server)
{
    for (const char* folder : kFolders)
    {
        const std::string root = std::string("proto_gs_api/") + folder + "/";
        for (const char* action : {"get_current", "set_current_player_see", "apply_offer", "cancel_offer"})
            server.setHandler(root + action, withScenario([this, action](const Call& call) {
                                  return onSpecialOfferRequest(call, action);
                              }));
        // The offer slot's and the second discount's start and cancel are the shop's paths.
        if (strcmp(folder, "special_offer") != 0 && strcmp(folder, "special_offer_discount_v2") != 0)
            for (const char* action : {"start_buy_offer", "cancel_buy_offer"})
                server.setHandler(root + action, withScenario([this, action](const Call& call) {
                                      return onSpecialOfferRequest(call, action);
                                  }));
    }
    server.setHandler("proto_gs_api/special_offer/get_crystals_price", withScenario([this](const Call& call) {
                          return onSpecialOfferRequest(call, "get_crystals_price");
                      }));
    server.setHandler("proto_gs_api/special_offer_fortune/set_ad_see",
                      withScenario([this](const Call& call) { return onSpecialOfferRequest(call, "set_ad_see"); }));
}

// Turns the offers of a freshly parsed profile into what the client should see: one offer picked
// for the slot, absolute picture addresses, end times, and no offers that are gone. It changes the
// message in place and adds `first` to relative ends, so it must run once per parse; a second run
// would shift those ends again.
void GameMode::adjustSpecialOffers(game_logic::profile_data::ProfileData& profile, const std::string& base,
                                   int32_t first) const
{
    // The entry whose key matches mSpecialConstructor is copied over the slot's own offer. Without
    // a match the slot stays as the profile has it.
    if (!mSpecialConstructor.empty())
        for (const so::SpecialOffer& entry : profile.special_offers())
            if (entry.offer_key() == mSpecialConstructor)
                *profile.mutable_special_offer() = entry;
    profile.clear_special_offers();
    // A seen offer ends its duration after the sight; a relative end counts from the first answer.
    auto timing = [&](const std::string& key, auto& message, uint32_t duration) {
        // Seen at 1000 with a duration of 600, an offer ends at 1600. Not seen in this run but
        // marked seen in the profile, a stored end of 300 with `first` at 5000 becomes 5300. With
        // neither mark the stored end goes out unchanged.
        const auto seen = mSpecialSeen.find(key);
        if (seen != mSpecialSeen.end())
        {
            message.set_player_see(true);
            message.set_expired_timestamp(uint32_t(seen->second) + duration);
        }
        else if (message.player_see())
        {
            message.set_expired_timestamp(uint32_t(first) + message.expired_timestamp());
        }
    };
    if (profile.has_special_offer())
    {
        so::SpecialOffer& offer = *profile.mutable_special_offer();
        fixBackgrounds(offer, base);
        if (offer.has_shop_image_url())
            fixUrl(*offer.mutable_shop_image_url(), base);
        for (auto& video : *offer.mutable_videos())
            fixUrl(*video.mutable_zip_url(), base);
        timing(offer.offer_key(), offer, offer.duration());
        // Comes last in the block, as `offer` refers to the message that this clears. The blocks
        // below keep the same order.
        if (mSpecialGone.count(offer.offer_key()))
            profile.clear_special_offer();
    }
    // Both discounts have the same type and can share the loop. An absent one is passed as null,
    // because mutable_ would create an offer the profile does not have.
    for (so::SpecialOfferDiscount* discount :
         {profile.has_special_offer_discount() ? profile.mutable_special_offer_discount() : nullptr,
          profile.has_special_offer_discount_v2() ? profile.mutable_special_offer_discount_v2() : nullptr})
        if (discount)
        {
            fixBackgrounds(*discount, base);
            timing(discount->offer_key(), *discount, discount->duration());
        }
    if (profile.has_special_offer_discount() && mSpecialGone.count(profile.special_offer_discount().offer_key()))
        profile.clear_special_offer_discount();
    if (profile.has_special_offer_discount_v2() && mSpecialGone.count(profile.special_offer_discount_v2().offer_key()))
        profile.clear_special_offer_discount_v2();
    if (profile.has_special_offer_fortune())
    {
        so::SpectiaOfferFortune& fortune = *profile.mutable_special_offer_fortune();
        fixBackgrounds(fortune, base);
        timing(fortune.offer_key(), fortune, fortune.duration());
        // The run can add the mark but not take it away: while mSpecialAdSeen is false, the
        // profile's own value stands.
        if (mSpecialAdSeen)
            fortune.set_ad_see(true);
        if (mSpecialGone.count(fortune.offer_key()))
            profile.clear_special_offer_fortune();
    }
    if (profile.has_special_offer_monetizer())
    {
        so::SpecialOfferMonetizer& monetizer = *profile.mutable_special_offer_monetizer();
        if (monetizer.has_hud_icon_url())
            fixUrl(*monetizer.mutable_hud_icon_url(), base);
        // This icon is a plain string and not a ResourceUrl, so fixUrl cannot take it.
        if (monetizer.icon_url().compare(0, 8, "$SERVER/") == 0)
            monetizer.set_icon_url(base + monetizer.icon_url().substr(8));
        timing(monetizer.offer_key(), monetizer, monetizer.duration());
        if (mSpecialGone.count(monetizer.offer_key()))
            profile.clear_special_offer_monetizer();
    }
    if (profile.has_special_offer_buildings())
    {
        so::SpecialOfferBuildings& buildings = *profile.mutable_special_offer_buildings();
        fixBackgrounds(buildings, base);
        timing(buildings.offer_key(), buildings, buildings.duration());
        if (mSpecialGone.count(buildings.offer_key()))
            profile.clear_special_offer_buildings();
    }
}

// The stored profile is parsed anew on each call, so the changes of adjustSpecialOffers do not
// pile up. An offer that is absent or gone reads as the default message, which serializes to an
// empty string, and Reply::success then leaves the data out.
std::string GameMode::specialOfferOf(const std::string& folder, int32_t now) const
{
    game_logic::profile_data::ProfileData profile;
    profile.ParseFromString(mProfile);
    // While no first entry is known, the current time stands in for it, and relative ends move
    // along with the clock.
    adjustSpecialOffers(profile, mServer->baseUrl(), mFirstEnterTime ? mFirstEnterTime : now);
    if (folder == "special_offer")
        return profile.special_offer().SerializePartialAsString();
    if (folder == "special_offer_discount")
        return profile.special_offer_discount().SerializePartialAsString();
    if (folder == "special_offer_fortune")
        return profile.special_offer_fortune().SerializePartialAsString();
    if (folder == "special_offer_monetizer")
        return profile.special_offer_monetizer().SerializePartialAsString();
    if (folder == "special_offer_buildings")
        return profile.special_offer_buildings().SerializePartialAsString();
    if (folder == "special_offer_discount_v2")
        return profile.special_offer_discount_v2().SerializePartialAsString();
    return std::string();
}

// Builds the changes a purchase brings. The caller must hold mLock, as the offer slot's branch
// advances mLastUid. An unknown folder gives an empty list.
std::string GameMode::specialOfferActions(const std::string& folder, int32_t now)
{
    so::SyncActions actions;
    // The returned action stays owned by `actions`. Protobuf keeps message elements in place while
    // more are added, so the pointer remains usable after the next add.
    auto add = [&actions](so::SyncActionType type) {
        so::SyncAction* action = actions.add_actions();
        action->set_type(type);
        return action;
    };
    if (folder == "special_offer")
    {
        // The offer slot's sample brings one action of each kind the base takes.
        add(so::CRYSTALS_ADD)->set_count(500);
        so::SyncAction* upgrade = add(so::BUILD_UPGRADE);
        *upgrade->mutable_build() = buildRecord(3);
        upgrade->mutable_build()->set_type(game_logic::builds::btTitanMine);
        upgrade->mutable_build()->set_level(2);
        so::SyncAction* building = add(so::BUILD_ADD);
        *building->mutable_build() = buildRecord(900);
        building->mutable_build()->set_type(game_logic::builds::btTitanStorage);
        building->mutable_build()->set_level(1);
        building->mutable_build()->mutable_position()->set_x(52);
        building->mutable_build()->mutable_position()->set_y(52);
        add(so::REMOVE_GARBAGE)->set_garbage_uid(32);
        so::SyncAction* ship = add(so::STAR_SHIP_ADD);
        *ship->mutable_build() = buildRecord(47);
        so::SyncAction* shipUpgrade = add(so::STAR_SHIP_UPGRADE);
        *shipUpgrade->mutable_build() = buildRecord(46);
        shipUpgrade->set_ship_index(1);
        shipUpgrade->set_ship_level(2);
        so::SyncAction* unit = add(so::UNIT_UPGRADE);
        unit->set_unit_type(game_logic::units::GRENADIER);
        unit->set_unit_level(1);
        add(so::ENABLED_OR_EXTEND_PREMIUM_ADVISOR)->set_end_timestamp(uint32_t(now) + 7200);
        // The client draws an object UID for the building added above and
        // then the drone's, which the drone must name.
        so::SyncAction* drone = add(so::ADDITIONAL_DRONE_ADD);
        // With mLastUid at 1000, the building takes 1001 and the drone is named 1002. A further
        // apply continues from there, so its drone gets a new uid.
        mLastUid += 2;  // the caller holds mLock
        drone->set_drone_uid(uint32_t(mLastUid));
        drone->set_drone_end_timestamp(uint32_t(now) + 3600);
        so::SyncAction* cards = add(so::HERO_CARDS_ADD);
        cards->set_hero_cards_type(game_logic::heroes::HEALER);
        cards->set_hero_cards_count(3);
        add(so::SURFACE_ADD)->set_surface_type(2);
    }
    else if (folder == "special_offer_discount")
        add(so::CRYSTALS_ADD)->set_count(500);
    else if (folder == "special_offer_discount_v2")
        add(so::CRYSTALS_ADD)->set_count(6500);
    else if (folder == "special_offer_fortune")
        add(so::CRYSTALS_ADD)->set_count(25);
    else if (folder == "special_offer_monetizer")
        add(so::CRYSTALS_ADD)->set_count(60);
    else if (folder == "special_offer_buildings")
    {
        so::SyncAction* upgrade = add(so::BUILD_UPGRADE);
        *upgrade->mutable_build() = buildRecord(7);
        upgrade->mutable_build()->set_type(game_logic::builds::btEnergyGenerator);
        upgrade->mutable_build()->set_level(2);
    }
    return actions.SerializeAsString();
}

// Holds mLock to the end, since specialOfferOf and specialOfferActions use the shared state
// without locking it, and a std::mutex must not be locked twice by one thread. Purchase start and
// cancel have no branch of their own: they are recorded and get the empty dictionary at the end.
Reply GameMode::onSpecialOfferRequest(const Call& call, const char* action)
{
    const int32_t now = serverTimeNow();
    const std::string folder = folderOf(call.path);
    std::lock_guard<std::mutex> guard(mLock);
    TranscriptAction request;
    request.name = folder + "/" + action;
    for (const auto& pair : call.request.args())
        request.args.push_back(pair.key() + "=s:" + pair.value());
    recordRequest(request);
    const std::string name = action;
    if (name == "get_current")
        return Reply::success(specialOfferOf(folder, now), now);
    if (name == "set_current_player_see")
    {
        so::SpecialOfferDiscount probe;  // the discounts, the wheel and the monetizer keep their key in field 2
        // The key comes from the adjusted offer and not from the request, so an offer already gone
        // yields an empty key and nothing is marked.
        const std::string current = specialOfferOf(folder, now);
        std::string key;
        if (folder == "special_offer")
        {
            so::SpecialOffer offer;
            offer.ParsePartialFromString(current);
            key = offer.offer_key();
        }
        else if (folder == "special_offer_buildings")
        {
            so::SpecialOfferBuildings offer;
            offer.ParsePartialFromString(current);
            key = offer.offer_key();
        }
        else
        {
            probe.ParsePartialFromString(current);
            key = probe.offer_key();
        }
        // The first sight counts. Seen at 1000 and reported again at 1100, the entry stays 1000
        // and the offer's end does not move.
        if (!key.empty() && !mSpecialSeen.count(key))
            mSpecialSeen[key] = now;
        // Built a second time because the mark just set changes the seen flag and the end.
        return Reply::success(specialOfferOf(folder, now), now);
    }
    if (name == "apply_offer")
    {
        const std::string key = call.arg("offer_key");
        // A discount or wheel that stays after a purchase stays in the profile.
        const bool stays = folder == "special_offer_fortune";
        // From here on adjustSpecialOffers hides the offer, except the fortune's. An empty key is
        // kept out, as it would match offers that have no key.
        if (!stays && !key.empty())
            mSpecialGone.insert(key);
        return Reply::success(specialOfferActions(folder, now), now);
    }
    if (name == "cancel_offer")
    {
        mSpecialGone.insert(call.arg("offer_key"));
        return Reply::success(xmlDictionary({}), now);
    }
    if (name == "set_ad_see")
        mSpecialAdSeen = true;
    // Written by hand because the price is an integer element, while xmlDictionary writes strings
    // only.
    if (name == "get_crystals_price")
        return Reply::success("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>crystals_price</key><integer>35</integer></dict></plist>\n",
                              now);
    return Reply::success(xmlDictionary({}), now);
}
}  // namespace gameserver
