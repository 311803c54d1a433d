// The previews of a corporation-war base and of both massacres' bases: their
// paths and keys, the marks they leave, the ten bases of the answer and the
// attack start that names the selected base instead of a player.
#include "gameAPI/logic/attack/testing/AttackFixture.h"

#include "gameAPI/logic/CorporateWars/CorporateWars.h"
#include "gameAPI/logic/Massacre/BaseMassacre.h"
#include "gameAPI/logic/CorporateWars/StarBaseEvents.h"
#include "gameAPI/profile/EventAttackRequests.h"

#include <cstring>

namespace
{
using namespace qor_test;
using gameAPI::BaseMassacre;
using gameAPI::CorporateWars;
namespace profile = gameAPI::profile;

// The three events run through the same test; their differences are kept in the helpers of the
// fixture.
enum class Kind
{
    war,
    corpMassacre,
    massacre,
};

struct KindCase
{
    Kind kind;
    const char* base;  // the request's base path
};
constexpr KindCase kKinds[] = {
    {Kind::war, "proto_gs_api/corporation_war_v2_attack"},
    {Kind::corpMassacre, "proto_gs_api/corporation_massacre_attack"},
    {Kind::massacre, "proto_gs_api/massacre_attack"},
};

class EventAttackRequestsTest : public AttackTest
{
protected:
    static int32_t int32Arg(const Call& call, const char* key)
    {
        // No id used here is -12345, so a missing key or a value of the wrong length fails the
        // comparison.
        int32_t value = -12345;
        const std::string raw = call.arg(key);
        if (raw.size() == 4)
            memcpy(&value, raw.data(), 4);
        return value;
    }
    static bool hasArg(const Call& call, const char* key)
    {
        for (const auto& pair : call.request.args())
            if (pair.key() == key)
                return true;
        return false;
    }
    // The defender's profile with the event's ten bases, `selected` marked.
    void setEventBases(Kind kind, int32_t selected)
    {
        auto* attack = mProfile.mutable_attack_mode_data();
        // The same mProfile serves the three kinds in turn, so the bases of the previous kind are
        // removed first; otherwise the answer would carry two events at once.
        attack->clear_war_star_bases();
        attack->clear_massacre_data();
        attack->clear_corp_massacre_data();
        for (int32_t i = 0; i < 10; ++i)
        {
            if (kind == Kind::war)
            {
                auto* base = attack->add_war_star_bases();
                // The percentage repeats the index, 0 to 9, which makes the ten bases
                // distinguishable.
                base->set_destroy_percent(uint32_t(i));
                base->set_is_selected(i == selected);
                continue;
            }
            // Generic, so that one body fills the bases of both massacres. The war's bases name
            // their flag is_selected and are handled above.
            auto fill = [&](auto* base) {
                base->set_destroy_percent(uint32_t(i));
                base->set_selected(i == selected);
            };
            if (kind == Kind::massacre)
                fill(attack->mutable_massacre_data()->add_star_bases());
            else
                fill(attack->mutable_corp_massacre_data()->add_star_bases());
        }
    }
    static bool previewFlag(Kind kind)
    {
        // Both massacres share one flag, so it can't tell the corporation's from the player's; the
        // request path and the selected base do that.
        return kind == Kind::war ? CorporateWars::isWarAttackPreview() : BaseMassacre::isMassacreAttackPreview();
    }
    static bool request(Kind kind, int32_t starBaseId, int32_t port)
    {
        return kind == Kind::war
                   ? profile::requestStarBaseForWarAttack(starBaseId, port)
                   : profile::requestStarBaseForMassacreAttack(starBaseId, port, kind == Kind::corpMassacre);
    }
    static int32_t selectedOf(Kind kind)
    {
        // Needs a loaded base, so it may be called only after the preview's answer has arrived.
        gameAPI::StarBase& base = profile::getStarBaseRef();
        return kind == Kind::war            ? gameAPI::getCorporateWars(base).selectedBase()
               : kind == Kind::corpMassacre ? gameAPI::getCorpMassacre(base).selectedBase()
                                            : gameAPI::getPlayerMassacre(base).selectedBase();
    }
};

TEST_F(EventAttackRequestsTest, APreviewPostsItsKeysMarksItselfAndTheStartNamesTheSelectedBase)
{
    for (const KindCase& k : kKinds)
    {
        SCOPED_TRACE(k.base);
        const std::string base = k.base;
        auto answer = [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); };
        mServer.setHandler(base + "/preview", answer);
        mServer.setHandler(base + "/enter", [](const Call&) { return Reply::success("", 0); });
        // Base 6 is marked in the answer and is also the one requested below, as the server would
        // confirm the choice.
        setEventBases(k.kind, 6);
        ASSERT_TRUE(profile::requestOwnStarBase(profile::btOwn));  // releases: no marks
        ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
        EXPECT_FALSE(previewFlag(k.kind));
        // Drops the calls made for loading the own base.
        mServer.clearCalls();

        ASSERT_TRUE(request(k.kind, 6, 102));
        // The mark is set by posting, before any answer has been handled.
        EXPECT_TRUE(previewFlag(k.kind));
        ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
        const std::vector<Call> previews = callsTo((base + "/preview").c_str());
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(int32Arg(previews[0], "star_port_build_id"), 102);
        EXPECT_EQ(int32Arg(previews[0], "star_base_id"), 6);
        // The flag holds while the base it asked for is there.
        EXPECT_TRUE(previewFlag(k.kind));
        // This comes from the answer's marked base, so it shows that the loaded profile reached
        // the right event object.
        EXPECT_EQ(selectedOf(k.kind), 6);

        // Each event object gets a different base, and none of them is the previewed 6. The id in
        // the start request thus shows both that the right object was asked and that the later
        // selection counts.
        gameAPI::getCorporateWars(profile::getStarBaseRef()).selectBaseForAttack(2);
        gameAPI::getCorpMassacre(profile::getStarBaseRef()).selectBaseForAttack(3);
        gameAPI::getPlayerMassacre(profile::getStarBaseRef()).selectBaseForAttack(4);
        ASSERT_TRUE(profile::requestAttackStart(102));
        // Waits for the call to reach the server; the start's answer doesn't matter for these
        // checks.
        ASSERT_TRUE(pumpUntil([&] { return !callsTo((base + "/enter").c_str()).empty(); }));
        const Call enter = callsTo((base + "/enter").c_str()).front();
        EXPECT_FALSE(hasArg(enter, "player_id"));
        // The war sends 2, the corporation massacre 3 and the player massacre 4.
        EXPECT_EQ(int32Arg(enter, "star_base_id"), k.kind == Kind::war ? 2 : k.kind == Kind::corpMassacre ? 3 : 4);
        EXPECT_EQ(int32Arg(enter, "star_port_build_id"), 102);
    }
}

TEST_F(EventAttackRequestsTest, ANegativeBaseIdIsNotSentAndAnOrdinaryAttackAfterTheReleaseNamesItsPlayer)
{
    mServer.setHandler("proto_gs_api/massacre_attack/preview",
                       [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
    // The preview is still posted and answers true with a base id of -1; only the star_base_id key
    // is left out, while the star port goes along as usual.
    ASSERT_TRUE(profile::requestStarBaseForMassacreAttack(-1, 100, false));
    ASSERT_TRUE(pumpUntil([] { return profile::getStarBase() && !profile::isStarBaseRequesting(); }));
    const std::vector<Call> previews = callsTo("proto_gs_api/massacre_attack/preview");
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(hasArg(previews[0], "star_base_id"));
    EXPECT_EQ(int32Arg(previews[0], "star_port_build_id"), 100);
    // The mark doesn't depend on the base id having been sent.
    EXPECT_TRUE(BaseMassacre::isMassacreAttackPreview());

    // The next ordinary attack forgets the massacre.
    ASSERT_NE(loadAttack(), nullptr);
    EXPECT_FALSE(BaseMassacre::isMassacreAttackPreview());
    ASSERT_TRUE(profile::requestAttackStart(100));
    ASSERT_TRUE(pumpUntil([&] { return !callsTo(attack_paths::kEnter).empty(); }));
    const Call enter = callsTo(attack_paths::kEnter).front();
    // With the mark gone, the start names the player of the loaded attack again and carries no
    // base id.
    EXPECT_EQ(enter.arg("player_id"), "enemy-3");
    EXPECT_FALSE(hasArg(enter, "star_base_id"));
}
}  // namespace
