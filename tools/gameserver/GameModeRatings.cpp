// The game mode's rating screens: the player profile, the four rating
// boards, the strongest top with its duel and the recruiting board, each
// request into the transcript with its arguments.
#include "GameMode.h"

#include "corporation_league.pb.h"
#include "ratings.pb.h"
#include "recruiting.pb.h"
#include "strongest_top.pb.h"

#include <cstdio>

namespace gameserver
{
namespace
{
// These paths are used twice: to install the handlers and, inside the shared handlers, to choose
// the answer by comparing call.path. A path added to a shared handler without its own branch gets
// that handler's last case, such as the league rating or the recruiting purchase.
constexpr const char* kProfilePath = "proto_gs_api/ratings_v2/player_profile";
constexpr const char* kCorporationsPath = "proto_gs_api/ratings_v2/corporations_ratings";
constexpr const char* kGlobalPath = "proto_gs_api/ratings_v2/global_ratings";
constexpr const char* kCountryPath = "proto_gs_api/ratings_v2/country_ratings";
constexpr const char* kLeaguePath = "proto_gs_api/corporation_league/rating";
constexpr const char* kTopListPath = "proto_gs_api/strongest_top/list";
constexpr const char* kTopStatePath = "proto_gs_api/strongest_top/get_state";
constexpr const char* kRecruitingState = "proto_gs_api/recruiting/request/state";
constexpr const char* kRecruitingAccept = "proto_gs_api/recruiting/request/accept";
constexpr const char* kRecruitingSeeExpired = "proto_gs_api/recruiting/request/set_player_see_expired";
constexpr const char* kRecruitingBoard = "proto_gs_api/recruiting/board/state";
constexpr const char* kRecruitingPurchase = "proto_gs_api/recruiting/board/purchase";

// The request's arguments in order; those named in `numbers` as 4-byte integers.
TranscriptAction requestOf(const char* name, const Call& call, std::initializer_list<const char*> numbers = {})
{
    TranscriptAction request;
    request.name = name;
    // Every argument is kept, repeated and unexpected ones too, so the transcript shows the
    // request as it was sent.
    for (const auto& pair : call.request.args())
    {
        bool number = false;
        for (const char* key : numbers)
            number = number || pair.key() == key;
        // A key listed in `numbers` is written as a decimal, so a max_price of 500 becomes
        // "max_price=i:500". Other values are copied byte for byte after "s:", so a binary
        // argument has to be listed to be readable.
        request.args.push_back(pair.key() + "=" +
                               (number ? "i:" + std::to_string(le32(pair.value())) : "s:" + pair.value()));
    }
    return request;
}

// Every field except the id follows from the rank, so a test can work out a row. Rank 3 gives
// "Pilot 3", country "RUS", 997 medals and corporation "corp_0". The player's own row is marked by
// its id alone; its name is still "Pilot" and the rank.
void fillPlayer(game_logic::ratings::PlayerRatingsInfo& player, const std::string& id, uint32_t rank)
{
    player.set_player_id(id);
    player.set_player_name("Pilot " + std::to_string(rank));
    player.set_player_country_code(rank % 2 ? "RUS" : "DE");
    player.set_rank(rank);
    auto* rating = player.mutable_player_rating_info();
    // The result runs from 10 to 200 in steps of 10 and then repeats: rank 1 gives 20, rank 19
    // gives 200 and rank 20 gives 10. The cast does not check that the enum has a name for the
    // value.
    rating->set_grade(game_logic::ratings::Grade(10 * (1 + rank % 20)));
    // Medals fall by one per rank, which keeps the rows in descending order. The rank must stay
    // below 1000; the longest board here ends at 50.
    rating->set_medals(1000 - rank);
    rating->set_is_gold(rank == 1);
    player.set_corporation_id("corp_" + std::to_string(rank % 3));
    player.set_corporation_name("Corporation " + std::to_string(rank % 3));
}

// The season has fixed times, 600000 seconds apart, that do not follow the server's clock. Each
// answer sets its season state separately, so the state does not come from these times.
void fillSeason(game_logic::ratings::SeasonInfo& season)
{
    season.set_name("Season of the Nebula");
    season.set_start_timestamp(1700000000);
    season.set_end_timestamp(1700600000);
}

// The seed makes logos differ by their three numbers: seed 1 gives 1, 2 and 3, seed 4 gives 4, 5
// and 6. The colours are the same for all.
void fillLogo(game_logic::common::CorporationLogo& logo, uint32_t seed)
{
    logo.set_bg(seed);
    logo.set_fg(seed + 1);
    logo.set_shape(seed + 2);
    logo.set_bg_color("#102030");
    logo.set_fg_color("#a0b0c0");
    logo.set_shape_color("#ffffff");
}

// Level and credits go down as the place goes up: place 1 has level 9 and 400 credits, place 3
// level 7 and 200. The place must not exceed 5, since the unsigned subtraction for the credits
// would wrap below zero.
void fillLeagueCorporation(game_logic::corporation_league::Corporation& corporation, uint32_t place)
{
    corporation.set_id("corp_" + std::to_string(place));
    corporation.set_name("League corporation " + std::to_string(place));
    fillLogo(*corporation.mutable_logo(), place);
    corporation.set_country("FR");
    corporation.set_level(10 - place);
    corporation.set_place(place);
    corporation.set_blue_credits_number(500 - 100 * place);
}

// A configured id wins over the account named in the request. The answers use this id to mark the
// player's own entries, so it has to be the one the client knows itself by.
std::string ownId(const GameModeOptions& options, const Call& call)
{
    return options.playerId.empty() ? call.request.client_info().account().id() : options.playerId;
}
}  // namespace

// Related paths share one method, which tells them apart by call.path.
void GameMode::installRatings(GameServer& server)
{
    server.setHandler(kProfilePath, withScenario([this](const Call& call) { return onRatingsProfile(call); }));
    for (const char* path : {kCorporationsPath, kGlobalPath, kCountryPath, kLeaguePath})
        server.setHandler(path, withScenario([this](const Call& call) { return onRatingsBoard(call); }));
    for (const char* path : {kTopListPath, kTopStatePath})
        server.setHandler(path, withScenario([this](const Call& call) { return onStrongestTop(call); }));
    for (const char* path :
         {kRecruitingState, kRecruitingAccept, kRecruitingSeeExpired, kRecruitingBoard, kRecruitingPurchase})
        server.setHandler(path, withScenario([this](const Call& call) { return onRecruiting(call); }));
}

Reply GameMode::onRatingsProfile(const Call& call)
{
    bool hasId = false;
    for (const auto& pair : call.request.args())
        hasId = hasId || pair.key() == "player_id";
    const std::string asked = call.arg("player_id");
    {
        // The lock covers just the transcript entry. The profile is built from the request and
        // fixed values, so it needs no shared state.
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(requestOf("ratings_profile", call));
    }
    // An empty or missing id asks for the player's own profile.
    const bool own = !hasId || asked.empty();
    game_logic::ratings::PlayerProfileResponse profile;
    // Another player's profile echoes the id that was asked for, whether or not a board lists it.
    // No id is answered with an error.
    profile.set_player_id(own ? ownId(mOptions, call) : asked);
    profile.set_player_name(own ? "Commander" : "Pilot " + asked);
    profile.set_player_country_code("RUS");
    // The two ranks are set here and not taken from the boards, which place the player third
    // whatever this profile says. The strongest top position of 2 does match the row that
    // onStrongestTop gives the player.
    profile.set_rank(own ? 7 : 12);
    auto* rating = profile.mutable_player_rating_info();
    rating->set_grade(own ? game_logic::ratings::SergeantMajor : game_logic::ratings::Major);
    rating->set_medals(own ? 360 : 900);
    rating->set_is_gold(own);
    rating->set_strongest_top_position(own ? 2 : 9);
    rating->set_strongest_top_country_position(own ? 1 : 4);
    profile.set_corporation_id("corp_1");
    profile.set_corporation_name("Corporation 1");
    profile.set_corporation_role("officer");
    fillLogo(*profile.mutable_corporation_logo(), 4);
    profile.set_global_rank(own ? 7 : 12);
    profile.set_global_changes(-3);
    profile.set_country_rank(2);
    profile.set_country_rank_changes(1);
    auto* duels = profile.mutable_performance()->mutable_duels();
    // The overall count does not fit in 32 bits, and the month's fits only if unsigned, so a
    // client that narrows or signs these values shows wrong numbers.
    duels->set_overall(12000000000ull);
    duels->set_month(4000000000ull);
    duels->set_week(70);
    duels->set_day(3);
    profile.mutable_performance()->mutable_pvp()->set_overall(42);
    profile.set_season_state(game_logic::ratings::InProgress);
    fillSeason(*profile.mutable_season_info());
    profile.set_player_league(3);
    return Reply::success(profile.SerializeAsString(), serverTimeNow());
}

Reply GameMode::onRatingsBoard(const Call& call)
{
    uint32_t calls = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Calls are counted per path, so requests for one board do not change what another
        // answers. The value is copied while the lock is held, because a parallel request may
        // raise the counter before the answer is built.
        calls = ++mRatingCalls[call.path];
        const char* name = call.path == kGlobalPath         ? "ratings_global"
                           : call.path == kCountryPath      ? "ratings_country"
                           : call.path == kCorporationsPath ? "ratings_corporations"
                                                            : "ratings_league";
        recordRequest(requestOf(name, call));
    }
    if (call.path == kGlobalPath || call.path == kCountryPath)
    {
        // The global board has 50 players at its first answer and 20 after;
        // the country board 10.
        const uint32_t count = call.path == kCountryPath ? 10 : calls == 1 ? 50 : 20;
        game_logic::ratings::PlayersRatingsResponse board;
        board.set_season_state(game_logic::ratings::InProgress);
        // Rank 3 carries the player's own id, and even the shortest board has 10 rows, so the
        // player is always listed. When the global board shrinks from 50 to 20 rows, the remaining
        // rows keep their ids and values.
        for (uint32_t rank = 1; rank <= count; ++rank)
            fillPlayer(*board.add_players(), rank == 3 ? ownId(mOptions, call) : "player_" + std::to_string(rank),
                       rank);
        fillSeason(*board.mutable_season_info());
        return Reply::success(board.SerializeAsString(), serverTimeNow());
    }
    if (call.path == kCorporationsPath)
    {
        // The second corporation comes without a logo.
        game_logic::ratings::CorporationRatingResponse board;
        // This board reports a finished season, while the player boards report one in progress, so
        // both states can be seen in one session.
        board.set_season_state(game_logic::ratings::Finish);
        for (uint32_t i = 1; i <= 3; ++i)
        {
            auto* corporation = board.add_corporations();
            corporation->set_corporation_id("corp_" + std::to_string(i));
            corporation->set_corporation_name("Corporation " + std::to_string(i));
            // Medals fall with the position: 2500, 2000 and 1500.
            corporation->set_medals(3000 - 500 * i);
            if (i != 2)
                fillLogo(*corporation->mutable_logo(), i);
            corporation->set_war_wins(10 * i);
            corporation->set_war_wins_streak(i);
            corporation->set_level(5 + i);
            corporation->set_country_code("FR");
        }
        return Reply::success(board.SerializeAsString(), serverTimeNow());
    }
    // The league: three corporations, and the player's own unless the scenario says otherwise.
    game_logic::corporation_league::CorporationRatingResponse league;
    for (uint32_t place = 1; place <= 3; ++place)
        fillLeagueCorporation(*league.add_corporations(), place);
    // The own corporation is built from place 2, so it equals the second row of the list. With the
    // scenario switch the field stays unset, which a client can tell from a corporation with empty
    // values.
    if (!mLeagueWithoutCorporation)
        fillLeagueCorporation(*league.mutable_corporation(), 2);
    return Reply::success(league.SerializeAsString(), serverTimeNow());
}

Reply GameMode::onStrongestTop(const Call& call)
{
    uint32_t calls = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The list and the state are counted separately, so opening the list does not use up the
        // first full state answer.
        calls = ++mRatingCalls[call.path];
        recordRequest(requestOf(call.path == kTopListPath ? "strongest_top_list" : "strongest_top_state", call));
    }
    // The duel: two players; from the second state answer on the first one
    // omits its match duration and the second one is gone.
    game_logic::strongest_top::StrongestTopDuelStateInfo duel;
    // Both times are taken from the clock at each request, so the duel never runs out: it always
    // has an hour left, and its cooldown ten minutes.
    duel.set_status(game_logic::strongest_top::dsActive);
    duel.set_finish_timestamp(uint32_t(serverTimeNow()) + 3600);
    duel.set_cooldown_timestamp(uint32_t(serverTimeNow()) + 600);
    // The first state answer has two players. Later ones have one, which lets a client be tested
    // on an opponent who disappears. The list answer has two however often it is requested.
    const uint32_t duelPlayers = call.path == kTopStatePath && calls > 1 ? 1 : 2;
    for (uint32_t i = 1; i <= duelPlayers; ++i)
    {
        auto* player = duel.add_players();
        fillPlayer(*player->mutable_player_info(), "duelist_" + std::to_string(i), i);
        player->set_destroy_percent(40 * i);
        player->set_is_winner(i == 1);
        player->set_match_id(7000 + i);
        player->set_is_attacker(i == 2);
        // Durations are 91 and 92. In later state answers the field is left unset rather than set
        // to zero.
        if (!(call.path == kTopStatePath && calls > 1))
            player->set_match_duration(90 + i);
    }
    if (call.path == kTopStatePath)
        return Reply::success(duel.SerializeAsString(), serverTimeNow());
    // The top: five players, the player second with a reward of blue
    // credits, unless the scenario leaves the player out.
    game_logic::strongest_top::StrongestTopResponse top;
    *top.mutable_duel_state() = duel;
    // The switch replaces the player with "strong_2" instead of dropping the row, so the top has
    // five rows either way. The same switch governs the reward below, so a reward comes only with
    // a listed player.
    for (uint32_t place = 1; place <= 5; ++place)
        fillPlayer(*top.add_players(),
                   place == 2 && !mTopWithoutPlayer ? ownId(mOptions, call) : "strong_" + std::to_string(place), place);
    if (!mTopWithoutPlayer)
    {
        auto* reward = top.mutable_player_reward();
        reward->set_reward_id(1901);
        reward->set_event_type(game_logic::rewards::STRONGEST_TOP);
        // The item type says only that this is a resource without storage; the further field set
        // below names which one, so both are needed.
        auto* credits = reward->add_items();
        credits->set_item_type(game_logic::reward_item_types::RESOURCE_WITHOUT_STORAGE);
        credits->set_count(800);
        credits->set_resources_without_storage_type(game_logic::resources::BLUE_CREDITS);
    }
    return Reply::success(top.SerializeAsString(), serverTimeNow());
}

Reply GameMode::onRecruiting(const Call& call)
{
    // The entry is put together before the lock is taken, since it depends on the request alone.
    // Just the board request lists numeric arguments; the others are recorded as plain text.
    TranscriptAction request;
    if (call.path == kRecruitingState)
        request = requestOf("recruiting_state", call);
    else if (call.path == kRecruitingAccept)
        request = requestOf("recruiting_accept", call);
    else if (call.path == kRecruitingSeeExpired)
        request = requestOf("recruiting_see_expired", call);
    else if (call.path == kRecruitingBoard)
        request = requestOf("recruiting_board", call, {"max_price", "limit", "grade"});
    else
        request = requestOf("recruiting_purchase", call);
    {
        std::lock_guard<std::mutex> guard(mLock);
        recordRequest(request);
    }
    // This request is only acknowledged: success with empty data, and later answers do not change.
    if (call.path == kRecruitingSeeExpired)
        return Reply::success("", serverTimeNow());
    if (call.path == kRecruitingBoard)
    {
        // Three requests; the country filters hold a long and an empty code.
        game_logic::recruiting::RecruitingBoard board;
        // The board is the same for every request: max_price, limit and grade are recorded but
        // filter nothing, so three entries come back even for a smaller limit.
        for (uint32_t i = 1; i <= 3; ++i)
        {
            auto* entry = board.add_requests();
            entry->set_status(game_logic::recruiting::Active);
            entry->set_player_id("recruit_" + std::to_string(i));
            entry->set_player_name("Recruit " + std::to_string(i));
            // The grades are 40, 80 and 120, spread out so that the three entries look different.
            entry->set_player_grade(game_logic::ratings::Grade(10 * (4 * i)));
            entry->set_war_destruction(100 * i);
            entry->set_assaults(5 * i);
            entry->set_price(50 * i);
            entry->set_country(i == 2 ? "RU" : "DE");
        }
        for (const char* code : {"RU", "", "DEU", "FR"})
            board.add_countries(code);
        // The cursor is the same each time, so asking for the next page returns these three
        // entries again.
        board.set_cursor("next_page");
        return Reply::success(board.SerializeAsString(), serverTimeNow());
    }
    game_logic::recruiting::RecruitingRequest own;
    const bool purchase = call.path == kRecruitingPurchase;
    // The status follows from the path alone and is not remembered: accept answers New, but a
    // state request after it still answers Active.
    own.set_status(purchase                         ? game_logic::recruiting::Purchased
                   : call.path == kRecruitingAccept ? game_logic::recruiting::New
                                                    : game_logic::recruiting::Active);
    // A purchase answers with the recruit whose id was sent, so the client can match it to its
    // board entry. State and accept describe the player's own request.
    own.set_player_id(purchase ? call.arg("player_id") : ownId(mOptions, call));
    own.set_player_name(purchase ? "Bought recruit" : "Commander");
    own.set_player_grade(game_logic::ratings::SergeantMajor);
    own.set_war_destruction(250);
    own.set_assaults(12);
    own.set_price(150);
    own.set_country("RUS");
    return Reply::success(own.SerializeAsString(), serverTimeNow());
}
}  // namespace gameserver
