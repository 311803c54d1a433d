/*
 * Drives SpaceMap through the profile fixture: a test lists records in mProfile, may write
 * sm.plist by hand, loads the base with loadMap and then checks the items, the log lines and the
 * file's text. The random source is replaced by a fixed list of draws, so each newly chosen sector
 * and spot can be worked out in advance. SetUp and TearDown both remove the file, because places
 * left by one test would change the next.
 */
#include "gameAPI/logic/SpaceMap/SpaceMap.h"
#include "core/file/FileTestSupport.h"

#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "math/Random.h"
#include "testing/LogCapture.h"

#include "profile_data.pb.h"

#include <string>
#include <vector>

namespace
{
using namespace qor_test;
using gameAPI::SpaceMap;

// The random source of a test: its values in turn, then 0.
std::vector<uint32_t> gRandoms;
// Index of the next draw. Until the list is used up it also counts the draws made, so a test can
// check that a load drew nothing.
size_t gNextRandom = 0;
uint32_t nextRandom()
{
    return gNextRandom < gRandoms.size() ? gRandoms[gNextRandom++] : 0u;
}

struct Record
{
    const char* playerId;
    int seen;  // -1: no seen flag
};

class SpaceMapTest : public GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        file::remove(file::stDocuments, SpaceMap::kFileName);
        mProfile.clear_space_maps();
        gRandoms.clear();
        gNextRandom = 0;
        math::setRandomSource(nextRandom);
    }
    void TearDown() override
    {
        math::setRandomSource(nullptr);
        file::remove(file::stDocuments, SpaceMap::kFileName);
        GameAPITest::TearDown();
    }

    // Replaces the profile's records. The other texts are derived from the id, so a mixed-up item
    // shows in the checks: "gamma" gets "name of gamma" and an antimatter count of 5, its length.
    // A seen value of -1 leaves the flag unset, which has_is_seen tells apart from false.
    void list(const std::vector<Record>& records)
    {
        mProfile.clear_space_maps();
        for (const Record& r : records)
        {
            auto* entry = mProfile.add_space_maps();
            entry->set_player_id(r.playerId);
            entry->set_player_name(std::string("name of ") + r.playerId);
            entry->set_match_id(std::string("match of ") + r.playerId);
            entry->set_expire_time(5000);
            entry->set_antimatter_count(uint32_t(std::string(r.playerId).size()));
            if (r.seen >= 0)
                entry->set_is_seen(r.seen == 1);
        }
    }

    // Null means that the base did not load, so callers check it before going on. The map belongs
    // to the profile's star base, which is why each load is followed by fetching it anew.
    const SpaceMap* loadMap()
    {
        if (!loadOwnBase())
            return nullptr;
        return &gameAPI::profile::getStarBaseRef().getSpaceMap();
    }

    // A file that cannot be read gives an empty string, so a missing file fails the text checks
    // instead of passing on a null pointer.
    static std::string fileText()
    {
        uint32_t size = 0;
        uint8_t* bytes = file::readData(file::stDocuments, SpaceMap::kFileName, &size);
        std::string text = bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
        zyr_free(bytes);
        return text;
    }
    static void writeFile(const std::string& text)
    {
        ASSERT_TRUE(file::writeData(file::stDocuments, SpaceMap::kFileName, text.data(), uint32_t(text.size()), false));
    }
    // A file of children named by the players' keys with their sectors.
    static std::string placesFile(const std::vector<std::pair<const char*, int32_t>>& places)
    {
        // The spot (0.25, 0.75) differs from the (0.5, 0.9) that the placement test draws, so a
        // kept place can be told from a new one.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
        for (const auto& [playerId, sector] : places)
            text += std::string("  <key>") + SpaceMap::keyOf(playerId).c_str() +
                    "</key><dict><key>sector</key><integer>" + std::to_string(sector) +
                    "</integer><key>posX</key><real>0.25</real><key>posY</key><real>0.75</real></dict>\n";
        return text + "</dict>\n</plist>\n";
    }

    zyr_test::AssertCapture mAsserts;
};

TEST_F(SpaceMapTest, TheKeyIsTheCrc32OfThePlayerIdInEightLowercaseDigits)
{
    // These values must stay fixed: with another key for the same id, layoutItems would find no
    // match in a saved file, remove the child and place the player anew.
    EXPECT_STREQ(SpaceMap::keyOf("alpha").c_str(), "d0e0396a");
    EXPECT_STREQ(SpaceMap::keyOf("space_neighbour_1").c_str(), "e90142b3");
    EXPECT_STREQ(SpaceMap::keyOf("").c_str(), "00000000");
}

TEST_F(SpaceMapTest, ItemsComeInProfileOrderWithoutAnEmptyIdAndAnswerNeutrallyOutside)
{
    // Four records give three items: the one with the empty id drops out, so "beta" is at index 1
    // and "gamma" at 2.
    list({{"alpha", 1}, {"", 0}, {"beta", 1}, {"gamma", -1}});
    const SpaceMap* map = loadMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(mLogLines.count("has no player id; it is left out"), 1);
    ASSERT_EQ(map->getItemsCount(), 3);
    EXPECT_STREQ(map->getPlayerId(1), "beta");
    EXPECT_STREQ(map->getPlayerName(1), "name of beta");
    EXPECT_STREQ(map->getMatchId(2), "match of gamma");
    EXPECT_EQ(map->getExpiredTimeStamp(0), 5000u);
    EXPECT_EQ(map->getAntimatterCount(2), 5);
    // The empty record's seen flag still counts.
    EXPECT_TRUE(map->hasNewMapPointNotif());

    mAsserts.clear();
    for (int32_t index : {-1, 3})
    {
        EXPECT_STREQ(map->getPlayerId(index), "");
        EXPECT_STREQ(map->getPlayerName(index), "");
        EXPECT_STREQ(map->getMatchId(index), "");
        EXPECT_EQ(map->getExpiredTimeStamp(index), 0u);
        EXPECT_EQ(map->getAntimatterCount(index), 0);
        EXPECT_EQ(map->getSectorId(index), 0);
        EXPECT_FLOAT_EQ(map->getPosInSector(index).x, 0.0f);
    }
    // Seven getters, each called with two bad indexes, make 14 reports.
    EXPECT_EQ(mAsserts.countExpression("!\"Invalid space map item index!\""), 14);

    // The next player after the last is the first; an unknown id is reported.
    EXPECT_STREQ(map->getNextPlayerId("alpha"), "beta");
    EXPECT_STREQ(map->getNextPlayerId("gamma"), "alpha");
    EXPECT_STREQ(map->getNextPlayerId("nobody"), "");
    EXPECT_EQ(mAsserts.countExpression("!\"Fail to find space map item with this playerId!\""), 1);
}

TEST_F(SpaceMapTest, OneUnseenBaseSetsTheNoticeWhichIsSentOnce)
{
    struct Case
    {
        const char* name;
        std::vector<Record> records;
        bool notice;
    };
    // A seen and an unseen base are listed in both orders, since a later record must neither miss
    // nor clear the notice. Records without the flag leave it off.
    const Case cases[] = {
        {"seen, then unseen", {{"alpha", 1}, {"beta", 0}}, true},
        {"unseen, then seen", {{"alpha", 0}, {"beta", 1}}, true},
        {"all seen", {{"alpha", 1}, {"beta", 1}}, false},
        {"no flags", {{"alpha", -1}, {"beta", -1}}, false},
        {"a single item", {{"alpha", 0}}, true},
    };
    for (const Case& c : cases)
    {
        list(c.records);
        const SpaceMap* map = loadMap();
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(map->hasNewMapPointNotif(), c.notice) << c.name;
    }
    // The single item is its own next.
    SpaceMap& map = gameAPI::profile::getStarBaseRef().getSpaceMap();
    EXPECT_STREQ(map.getNextPlayerId("alpha"), "alpha");
    map.sendGalaxyMapHaveSeen();
    // The second call must send nothing, as the first has cleared the notice; the single posted
    // action below shows it.
    map.sendGalaxyMapHaveSeen();
    EXPECT_FALSE(map.hasNewMapPointNotif());
    gameAPI::protocol::flushActions(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(names(postedActions()), (std::vector<std::string>{"see_space_map"}));
}

TEST_F(SpaceMapTest, NewBasesGoToTheLeastFilledSectorFromARandomStartAndKeepTheirPlace)
{
    // Nine remembered bases fill the sectors 2, 1, 1, 0, 0, 3, 1, 1.
    const std::vector<std::pair<const char*, int32_t>> kept = {{"k0", 0}, {"k1", 0}, {"k2", 1}, {"k3", 2}, {"k4", 5},
                                                               {"k5", 5}, {"k6", 5}, {"k7", 6}, {"k8", 7}};
    struct Case
    {
        uint32_t start;
        int32_t sector;
    };
    // Sectors 3 and 4 are empty. From 5 the search wraps round and meets 3 first; from 4 or 3 the
    // start itself is empty and stays chosen. Start 13 must end like start 5.
    for (const Case c : {Case{5, 3}, Case{4, 4}, Case{13, 3}, Case{3, 3}})
    {
        writeFile(placesFile(kept));
        std::vector<Record> records;
        for (const auto& [id, sector] : kept)
            records.push_back({id, 1});
        records.push_back({"newcomer", 1});
        list(records);
        // One draw for the sector, then x and y: 5000 acts as 0.5 and gives x = 0.2 + 0.6 * 0.5 =
        // 0.5, 10000 acts as 1.0 and gives y = 0.4 + 0.5 * 1.0 = 0.9.
        gRandoms = {c.start, 5000, 10000};
        gNextRandom = 0;
        const SpaceMap* map = loadMap();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->getItemsCount(), 10);
        EXPECT_EQ(map->getSectorId(9), c.sector) << "start " << c.start;
        EXPECT_FLOAT_EQ(map->getPosInSector(9).x, 0.5f);
        EXPECT_FLOAT_EQ(map->getPosInSector(9).y, 0.9f);
        // The remembered ones keep theirs.
        EXPECT_EQ(map->getSectorId(5), 5);
        EXPECT_FLOAT_EQ(map->getPosInSector(5).x, 0.25f);
        EXPECT_FLOAT_EQ(map->getPosInSector(5).y, 0.75f);
    }

    // The next load of the same list draws nothing and leaves the file as it is.
    const std::string written = fileText();
    EXPECT_NE(written.find(SpaceMap::keyOf("newcomer").c_str()), std::string::npos);
    EXPECT_NE(written.find("<?xml"), std::string::npos) << "the text form";
    // One write for each of the four cases, as each puts back a file that lacks the newcomer.
    EXPECT_EQ(mLogLines.count("SpaceMap: the places are saved"), 4);
    // Fresh draws are on offer, so gNextRandom staying at 0 shows that every place came from the
    // file the last case wrote.
    gRandoms = {1, 1, 1};
    gNextRandom = 0;
    const SpaceMap* again = loadMap();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gNextRandom, 0u);
    EXPECT_EQ(again->getSectorId(9), 3);
    EXPECT_FLOAT_EQ(again->getPosInSector(9).x, 0.5f);
    EXPECT_EQ(fileText(), written);
    EXPECT_EQ(mLogLines.count("SpaceMap: the places are saved"), 4) << "no write on the second load";
}

TEST_F(SpaceMapTest, TheFileIsPrunedToTheListedPlayersAndWrittenOnlyOnAChange)
{
    // A hand-written file whose one player is listed: nothing changes, so
    // the file keeps its own layout.
    const std::string own = placesFile({{"alpha", 2}});
    writeFile(own);
    list({{"alpha", 1}});
    ASSERT_NE(loadMap(), nullptr);
    EXPECT_EQ(fileText(), own);

    // A player no longer listed loses its child; a child named as a path
    // or past eight characters is only compared; a negative sector wraps.
    std::string text = placesFile({{"gone", 1}, {"alpha", -3}});
    text.insert(text.find("</dict>\n</plist>"),
                "  <key>../../escape</key><dict><key>sector</key><integer>1</integer></dict>\n"
                "  <key>" +
                    std::string(SpaceMap::keyOf("alpha").c_str()) +
                    "tail</key><dict><key>sector</key><integer>4</integer></dict>\n");
    writeFile(text);
    const SpaceMap* map = loadMap();
    ASSERT_NE(map, nullptr);
    // -3 % 8 is -3, and adding 8 gives 5. The later child with sector 4 has the same first eight
    // characters and must not override it.
    EXPECT_EQ(map->getSectorId(0), 5);
    // Both added names are 12 characters long, so each is cut and logs one warning.
    EXPECT_EQ(mLogLines.count("only its first 8 are read"), 2);
    const std::string pruned = fileText();
    EXPECT_EQ(pruned.find(SpaceMap::keyOf("gone").c_str()), std::string::npos);
    EXPECT_EQ(pruned.find("escape"), std::string::npos);
    EXPECT_EQ(pruned.find("tail"), std::string::npos) << "the second child of the same player goes";
    EXPECT_NE(pruned.find(SpaceMap::keyOf("alpha").c_str()), std::string::npos);
    EXPECT_EQ(zyr_test::temporariesBeside(file::stDocuments, "sm.plist"), std::vector<std::string>{});
}

TEST_F(SpaceMapTest, AFileThatDoesNotReadIsAnEmptyDictionaryWithOneWarning)
{
    // The first text is no property list at all, the second has an array as its root, so both ways
    // to readPlaces' empty dictionary are covered.
    const char* const kBad[] = {"not a property list",
                                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"};
    for (const char* bad : kBad)
    {
        writeFile(bad);
        list({{"alpha", 1}});
        // All sectors are empty, so the start is kept and a draw of 2 means sector 2.
        gRandoms = {2, 0, 0};
        gNextRandom = 0;
        mLogLines.clear();
        const SpaceMap* map = loadMap();
        ASSERT_NE(map, nullptr) << bad;
        EXPECT_EQ(map->getSectorId(0), 2) << bad;
        EXPECT_EQ(mLogLines.count("sm.plist"), 1) << bad << "\n" << mLogLines.text();
        EXPECT_NE(fileText().find(SpaceMap::keyOf("alpha").c_str()), std::string::npos) << bad;
    }
}

TEST_F(SpaceMapTest, OnlyTheOwnGroundBaseLoadsIt)
{
    // The one record is unseen, so a map loaded in either case would show it by its item count as
    // well as by its notice.
    list({{"alpha", 0}});
    struct Case
    {
        const char* name;
        game_logic::profile_data::StarBaseMode mode;
        bool space;
    };
    for (const Case& c : {Case{"a developer's base", game_logic::profile_data::MODE_DEVELOPER, false},
                          Case{"the own space base", game_logic::profile_data::MODE_OWN, true}})
    {
        mProfile.set_mode(c.mode);
        mProfile.mutable_star_base()->set_is_space_base(c.space);
        ASSERT_TRUE(loadOwnBase()) << c.name;
        const SpaceMap& map = gameAPI::profile::getStarBaseRef().getSpaceMap();
        EXPECT_EQ(map.getItemsCount(), 0) << c.name;
        EXPECT_FALSE(map.hasNewMapPointNotif()) << c.name;
        EXPECT_FALSE(file::isExists(file::stDocuments, SpaceMap::kFileName)) << c.name;
    }
    // A map of no profile stays as it was.
    SpaceMap other(&gameAPI::profile::getStarBaseRef());
    EXPECT_FALSE(other.load(nullptr));
    EXPECT_EQ(other.getItemsCount(), 0);
}
}  // namespace
