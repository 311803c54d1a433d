#pragma once

// An own base with heroes: hero tables (three grades, five levels each type,
// research priced in titan), attack slots per headquarters level, a
// headquarters whose record carries the hero records, a drone pod, and hero
// pads. Repair times are set against the server time of the test.

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Headquarters.h"
#include "gameAPI/logic/buildings/HeroPad.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/logic/processes/HeroProcesses.h"
#include "gameAPI/logic/testing/ConstructionFixture.h"
#include "network/GSProtocol/ServerTime.h"

#include "builds.pb.h"
#include "heroes.pb.h"

#include <algorithm>
#include <initializer_list>

namespace qor_test
{
// Research price of target level n: 100 n + 1 titan, n minutes.
constexpr int32_t heroLevelCost(int32_t level)
{
    return 100 * level + 1;
}
constexpr int32_t heroLevelSeconds(int32_t level)
{
    return 60 * level;
}
// Cards a grade costs; grade 3 needs the space unlock.
constexpr int32_t kGradeCards[] = {2, 5, 10};
// Attack slots by headquarters level 0..3.
constexpr int32_t kAttackSlots[] = {0, 2, 3, 3};
constexpr uint32_t kHQ = 1, kHeroPod = 2, kPad = 3;

class HeroesTest : public ConstructionScriptTest
{
protected:
    void SetUp() override
    {
        ConstructionScriptTest::SetUp();
        addConfig("heroes", [](plist::Elem root) {
            plist::Elem params = plist::addDict(root, "heroes_params");
            plist::Elem grades = plist::addDict(root, "grade_info");
            for (const char* name : {"tank", "killer", "healer"})
            {
                plist::Elem levels = plist::addArray(params, name);
                for (int32_t level = 1; level <= 6; ++level)
                {
                    plist::Elem entry = plist::addDict(levels, nullptr);
                    plist::addInt(entry, "hp", 100 * level);
                }
                plist::Elem list = plist::addArray(grades, name);
                for (int32_t grade = 1; grade <= 3; ++grade)
                {
                    plist::Elem entry = plist::addDict(list, nullptr);
                    plist::addInt(entry, "max_hero_level", grade == 1 ? 3 : 10);
                    plist::addInt(entry, "upgrade_price", kGradeCards[grade - 1]);
                    plist::addInt(entry, "module_slots", grade);
                    if (grade == 3)
                        plist::addBool(entry, "required_space_unlock", true);
                }
            }
            plist::Elem prices = plist::addArray(root, "heroes_research_price");
            for (int32_t level = 1; level <= 6; ++level)
            {
                plist::Elem entry = plist::addDict(prices, nullptr);
                plist::addInt(entry, "cost", heroLevelCost(level));
                plist::addString(entry, "cost_resource", "titan");
                plist::addString(entry, "research_duration", (std::to_string(level) + "m").c_str());
            }
            plist::Elem slots = plist::addArray(root, "attack_slots_count");
            for (int32_t count : kAttackSlots)
                plist::addInt(slots, nullptr, count);
        });
        // The base's answer carries the test's server time, so the load
        // reads the repair ends against it: the frames that wait for the
        // answer advance the virtual clock by however long it took, and a
        // time set before the wait would be that much behind. It lies ahead
        // of any time handed out so far, which the clock never goes back on.
        mNow = int32_t(std::max<int64_t>(GSProtocol::getServerTimeCurrent(), 1000) + kAnswerLead);
        mServer.setHandler(kEnter, [this](const Call&) { return Reply::success(mProfile.SerializeAsString(), mNow); });
    }
    // Further than the virtual clock can run while the answer is awaited.
    static constexpr int32_t kAnswerLead = 3600;

    // The headquarters (level `level`, 5000 titan) and the drone pod.
    game_logic::builds::Build* addHQ(uint32_t level = 2)
    {
        game_logic::builds::Build* hq = addBuilding(kHQ, gameAPI::buildings::btHeadquarters, level, 20, 20);
        auto* titan = hq->add_resources();
        titan->set_type(game_logic::resources::ResourcesType(kProtoTitan));
        titan->set_count(5000);
        addBuilding(kHeroPod, gameAPI::buildings::btDronPod, 1, 40, 10);
        return hq;
    }
    // A hero record; each clone {uid, damage, finish, start} of the type.
    struct Clone
    {
        uint32_t uid;
        uint32_t damage = 0;
        int32_t finish = 0;  // server seconds; 0 not in repair
        int32_t start = 0;
    };
    static game_logic::heroes::Hero* addHero(game_logic::builds::Build* hq, int32_t type, uint32_t level,
                                             uint32_t grade, std::initializer_list<Clone> clones = {})
    {
        game_logic::heroes::Hero* hero = hq->add_heroes();
        hero->set_hero_type(game_logic::heroes::HeroType(type + 1));
        hero->set_level(level);
        hero->set_grade(grade);
        for (const Clone& c : clones)
        {
            auto* clone = hero->add_clones();
            clone->set_clone_uid(c.uid);
            clone->set_hero_type(game_logic::heroes::HeroType(type + 1));
            clone->set_receive_damage(c.damage);
            clone->set_finish_repair_timestamp(uint32_t(c.finish));
            clone->set_start_repair_timestamp(uint32_t(c.start));
        }
        return hero;
    }
    void addHeroCards(int32_t type, uint32_t count)
    {
        auto* cards = mProfile.add_resources_without_storage();
        cards->set_type(game_logic::resources::ResourceTypeWithoutStorage(ResourceWS::getCardTypeForHero(type) + 1));
        cards->set_count(count);
    }
    game_logic::builds::Build* addPad(uint32_t uid, int32_t defenderType)
    {
        game_logic::builds::Build* pad = addBuilding(uid, gameAPI::buildings::btHeroPad, 1, 60, 10 * int32_t(uid));
        if (defenderType >= 0)
            pad->mutable_hero_defender()->set_hero_type(game_logic::heroes::HeroType(defenderType + 1));
        return pad;
    }

    gameAPI::StarBase* loadStarted()
    {
        gameAPI::StarBase* base = loadWithHandler();
        if (base)
            base->start();
        journal();
        return base;
    }
    // Runs the base on the virtual clock for `seconds`.
    void run(float seconds)
    {
        const int frames = int(seconds / 0.25f + 0.5f);
        for (int i = 0; i < frames; ++i)
        {
            awaitTransfers();
            mClock.advanceSeconds(0.25f);
            vary::update(0.25f);
        }
    }
    // The journal's hero lines only.
    static std::string heroJournal()
    {
        std::string all = journal(), out;
        size_t at = 0;
        while (at <= all.size())
        {
            size_t end = all.find("; ", at);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(at, end - at);
            if (line.find("Hero") != std::string::npos)
                out += (out.empty() ? "" : "; ") + line;
            at = end + 2;
        }
        return out;
    }
    // The hero actions posted once the batch is forced out (the online ping left out).
    std::vector<PostedAction> heroActions()
    {
        std::vector<PostedAction> out;
        for (PostedAction& action : flushedActions())
            if (action.name != "is_online")
                out.push_back(std::move(action));
        return out;
    }
    static gameAPI::Headquarters* hq(gameAPI::StarBase* base)
    {
        return static_cast<gameAPI::Headquarters*>(base->getBuildingByUID(kHQ));
    }
    static gameAPI::HeroesInventory& heroes(gameAPI::StarBase* base) { return base->getHeroesInventory(); }

    int32_t mNow = 0;  // server seconds at the start of the test
};
}  // namespace qor_test
