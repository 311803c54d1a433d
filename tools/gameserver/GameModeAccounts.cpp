/*
 * Answers the agreement, account-transfer, coupon, authorization-offer and Game Center requests of
 * the loopback server with canned data. install puts one handler on each path; a handler passes
 * its request to the record callback before it picks an answer, then replies with an encoded
 * message, a small XML property list or nothing. The coupon and Game Center check handlers share
 * one State, which lives as long as they do. A scenario switch has to be read before install,
 * which takes it and clears it. adjustProfile works apart from the handlers, on a profile about to
 * be answered, and gives the second account the name and rank that the check announces.
 */
#include "GameModeAccounts.h"

#include <memory>
#include <mutex>
#include <set>

#include "news.pb.h"
#include "profile_data.pb.h"

namespace gameserver::accounts
{
namespace
{
constexpr const char* kAgreementsPath = "proto_gs_api/gdpr/get_gdpr_agreements";
constexpr const char* kAcceptedPath = "proto_gs_api/gdpr/accepted_gdpr_agreements";
constexpr const char* kEmailPath = "proto_gs_api/gdpr/set_player_email";
constexpr const char* kTokenPath = "proto_gs_api/credentials/init/generate_account_token";
constexpr const char* kFindPath = "proto_gs_api/credentials/init/find_account_by_token";
constexpr const char* kCouponPath = "proto_gs_api/star_base/owner/apply_coupon";
constexpr const char* kAuthorizationPath = "proto_gs_api/star_base/owner/apply_authorization_special_offer";
constexpr const char* kCheckPath = "proto_gs_api/credentials/apple_gc/check";
constexpr const char* kConnectPath = "proto_gs_api/credentials/apple_gc/connect";

// Works character by character, so the ampersand of an inserted entity is not escaped again:
// "a<b&c" gives "a&lt;b&amp;c". Quotes stay as they are, which suits element text but not
// attribute values.
std::string xmlText(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Takes the body as finished markup and escapes nothing, so values must already have gone through
// the key helpers below.
std::string plistOf(const std::string& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>\n";
}

// Only the value is escaped. The key goes in raw and has to be free of markup characters.
std::string keyString(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><string>" + xmlText(value) + "</string>";
}

std::string keyInt(const std::string& key, int64_t value)
{
    return "<key>" + key + "</key><integer>" + std::to_string(value) + "</integer>";
}

std::string keyBool(const std::string& key, bool value)
{
    return "<key>" + key + "</key>" + (value ? "<true/>" : "<false/>");
}

// A byte flag as "b:", a 4-byte little-endian integer as "i:", else the text.
std::string printable(const std::string& key, const std::string& bytes)
{
    // The size is part of the test: a flag of any other length falls through to the text form, so
    // an empty value is never indexed. One byte 1 prints as "b:1".
    if (key == "is_expired" && bytes.size() == 1)
        return "b:" + std::to_string(int(bytes[0]));
    // le32 is reached only with exactly four bytes; 02 00 00 00 prints as "i:2".
    if (key == "provider" && bytes.size() == 4)
        return "i:" + std::to_string(le32(bytes));
    return "s:" + bytes;
}

// Fills just the name and the arguments, in the order the request holds them and with repeated
// keys kept. Time, number and call stay at their zero defaults.
TranscriptAction requestOf(const char* name, const Call& call)
{
    TranscriptAction request;
    request.name = name;
    for (const auto& pair : call.request.args())
        request.args.push_back(pair.key() + "=" + printable(pair.key(), pair.value()));
    return request;
}

// The list owns the new entry. The languages are uneven: Russian has a name and a text, German a
// text but no name, so a German reader's title can only come from the default name.
void addAgreement(game_logic::news::GdprList& list, uint32_t id, game_logic::news::GdprType type,
                  const std::string& name)
{
    game_logic::news::Gdpr* agreement = list.add_agreements();
    agreement->set_id(id);
    agreement->set_effective_timestamp(1700000000);
    agreement->set_type(type);
    agreement->set_version("2.1");
    agreement->set_name(name);
    agreement->set_text("The " + name + " of the Star Fleet.");
    auto* russian = agreement->add_names();
    russian->set_name(name + " (ru)");
    russian->set_language("russian");
    auto* russianText = agreement->add_texts();
    russianText->set_text("Russian text of the " + name + ".");
    russianText->set_language("russian");
    auto* german = agreement->add_texts();
    german->set_text("German text of the " + name + ".");
    german->set_language("german");
    // A language the client does not know.
    auto* unknown = agreement->add_texts();
    unknown->set_text("Klingon text.");
    unknown->set_language("klingon");
}

bool gNextGameCenterNotExists = false;  // read from the scenario, taken by install

// Handlers run on the server's threads, so the coupon set needs the lock. The flag is written
// before any handler is registered and only read afterwards, so it goes without.
struct State
{
    std::mutex lock;
    std::set<std::string> usedCoupons;  // under lock
    bool gameCenterNotExists = false;
};
}  // namespace

// False leaves the word for the caller to try elsewhere. A true result takes effect at the next
// install, not on handlers already registered.
bool takeScenarioLine(const std::string& word)
{
    if (word != "gc_not_exists")
        return false;
    gNextGameCenterNotExists = true;
    return true;
}

// The handlers outlive this call, so they capture the callbacks and the state by value; a
// reference capture would dangle.
void install(GameServer& server, const Record& record, const Wrap& wrap, const Modules& modules)
{
    auto state = std::make_shared<State>();
    state->gameCenterNotExists = gNextGameCenterNotExists;
    // Cleared once taken, so that a later install in the same process starts without the switch.
    gNextGameCenterNotExists = false;
    server.setHandler(kAgreementsPath, wrap([record](const Call& call) {
                          record(requestOf("gdpr/get_gdpr_agreements", call));
                          // One reading of the clock serves the window and the reply. With now at
                          // 1000000 the list was shown at 999940 and finishes at 1604800.
                          const int32_t now = serverTimeNow();
                          game_logic::news::GdprList list;
                          addAgreement(list, 5, game_logic::news::GDPR_TERMS_OF_SERVICE, "Terms of Service");
                          addAgreement(list, 17, game_logic::news::GDPR_PRIVACY_POLICY, "Privacy Policy");
                          addAgreement(list, 230, game_logic::news::GDPR_OPTING_OUT, "Opting Out");
                          list.set_showed_timestamp(uint32_t(now - 60));
                          list.set_finish_timestamp(uint32_t(now + 7 * 24 * 3600));
                          return Reply::success(list.SerializeAsString(), now);
                      }));
    // Both paths just record and answer with an empty body. The name is copied into each lambda
    // because the pair it comes from is gone after the loop.
    for (const auto& [path, name] :
         {std::pair{kAcceptedPath, "gdpr/accepted_gdpr_agreements"}, std::pair{kEmailPath, "gdpr/set_player_email"}})
        server.setHandler(path, wrap([record, name = name](const Call& call) {
                              record(requestOf(name, call));
                              return Reply::success(std::string(), serverTimeNow());
                          }));
    // The token is the same constant on each call, so the find handler below recognises it even if
    // none was generated in this run.
    server.setHandler(kTokenPath, wrap([record](const Call& call) {
                          record(requestOf("credentials/generate_account_token", call));
                          return Reply::success(plistOf(keyString("token", kMigrationToken) + keyInt("ttl", 600)),
                                                serverTimeNow());
                      }));
    server.setHandler(kFindPath, wrap([record](const Call& call) {
                          record(requestOf("credentials/find_account_by_token", call));
                          // An unknown token is still a success: the body then holds "exists" as
                          // false and neither account id nor level.
                          const bool found = call.arg("token") == kMigrationToken;
                          std::string body = keyBool("exists", found);
                          if (found)
                              body += keyString("account_id", kSecondAccountId) + keyInt("new_level", 12);
                          return Reply::success(plistOf(body), serverTimeNow());
                      }));
    server.setHandler(kCouponPath, wrap([record, state](const Call& call) {
                          const std::string code = call.arg("coupon_code");
                          record(requestOf("owner/apply_coupon", call));
                          if (code == kCrystalCoupon)
                          {
                              // Looking up and marking the code is one step under the lock, so of
                              // two simultaneous calls just one gets the 100 crystals. The set
                              // starts empty with each install.
                              std::lock_guard<std::mutex> guard(state->lock);
                              if (!state->usedCoupons.insert(code).second)
                                  return Reply::error(30003, "COUPON_ALREADY_APPLIED", "already applied", "", 200);
                              return Reply::success(plistOf(keyInt("reward_crystals", 100)), serverTimeNow());
                          }
                          // A success worth 0 crystals, and repeatable, since this code is not put
                          // into the used set.
                          if (code == "NOTHING")
                              return Reply::success(plistOf(keyInt("reward_crystals", 0)), serverTimeNow());
                          if (code == "UNKNOWN")
                              return Reply::error(30002, "KEY_NOT_FOUND", "no such coupon", "", 200);
                          if (code == "EXPIRED")
                              return Reply::error(30099, "COUPON_EXPIRED", "expired", "", 200);
                          // Any other code ends here, an empty one included.
                          return Reply::error(30001, "WRONG_KEY", "wrong coupon", "", 200);
                      }));
    // The modules are built for the same second that the reply carries as server time, so times
    // counted from it agree with the client's clock.
    server.setHandler(kAuthorizationPath, wrap([record, modules](const Call& call) {
                          record(requestOf("owner/apply_authorization_special_offer", call));
                          const int32_t now = serverTimeNow();
                          return Reply::success(modules(now), now);
                      }));
    server.setHandler(kCheckPath, wrap([record, state](const Call& call) {
                          record(requestOf("credentials/apple_gc/check", call));
                          if (state->gameCenterNotExists)
                              return Reply::success(plistOf(keyString("status", "not_exists") +
                                                            keyString("new_account_id", "player_new_empty") +
                                                            keyBool("can_auto_connect", false)),
                                                    serverTimeNow());
                          // The id, rank 12 and name must match what adjustProfile sets, and the
                          // find handler's level 12 describes the same account; change them
                          // together. The inner dict is joined as raw markup because keyString
                          // would escape its tags.
                          return Reply::success(plistOf(keyString("status", "exists") +
                                                        keyString("account_id", kSecondAccountId) +
                                                        "<key>profile_info</key><dict>" + keyInt("rank", 12) +
                                                        keyString("name", "Second Commander") + "</dict>"),
                                                serverTimeNow());
                      }));
    server.setHandler(kConnectPath, wrap([record](const Call& call) {
                          record(requestOf("credentials/apple_gc/connect", call));
                          return Reply::success(plistOf(keyString("result", "already_connect")), serverTimeNow());
                      }));
}

// Changes the profile in place and must run once per answered copy, as a second run would add the
// clock to the deadline again. A stored deadline of 3600 at server time 1700000000 becomes
// 1700003600.
void adjustProfile(game_logic::profile_data::ProfileData& profile)
{
    // The consent deadline counts seconds from the answer.
    if (profile.has_gdpr_deadline())
        profile.set_gdpr_deadline(uint32_t(serverTimeNow()) + profile.gdpr_deadline());
    // Stands after the deadline step, which applies to every account; only the second account goes
    // on to have its name and rank replaced.
    if (profile.player_id() != kSecondAccountId)
        return;
    profile.mutable_player_info()->set_name("Second Commander");
    profile.mutable_player_info()->set_rank(12);
}
}  // namespace gameserver::accounts
