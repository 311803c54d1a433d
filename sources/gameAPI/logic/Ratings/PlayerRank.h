#pragma once

#include <cstdint>

namespace gameAPI
{
// The player ranks; the protocol's grade is (rank + 1) * 10.
enum class RankType : int32_t
{
    PrivateSoldier,     // "private"
    Private1stClass,    // "private_first_class"
    Corporal,           // "corporal"
    Sergeant,           // "sergeant"
    MasterSergeant,     // "master_sergeant"
    FirstSergeant,      // "first_sergeant"
    SergeantMajor,      // "sergeant_major"
    WarrantOfficer,     // "warent_officer"
    SecondLieutenant,   // "second_lieutenant"
    FirstLieutenant,    // "first_lieutenant"
    Captain,            // "captain"
    Major,              // "major"
    LtColonel,          // "lieutenant_colonel"
    Colonel,            // "colonel"
    BrigadierGeneral,   // "brigadier_general"
    MajorGeneral,       // "major_general"
    LieutenantGeneral,  // "lieutenant_general"
    General,            // "general"
    GeneralOfArmy,      // "army_general"
    GeneralOfGalaxy,    // "general_of_the_galaxy"
    RanksCount,
};
}  // namespace gameAPI

namespace game_logic::ratings
{
class PlayerRating;
}

namespace gameAPI
{
// A player's rank as the ratings describe it: rank, gold nick, medals and
// strongest-top places. A new record is rank 0 with the tutorial complete.
class PlayerRank
{
public:
    // Null changes nothing and answers false. The tutor flags follow the
    // current base's ratings unlock (6): 2 the tutorial runs, 3 it is over.
    bool load(const game_logic::ratings::PlayerRating* rating);
    // For the player's own rank: loads, then tells the chat "goldName"
    // ("true", or removed) and "strongestTopPlace".
    bool loadAndPublish(const game_logic::ratings::PlayerRating* rating);

    int32_t getRank() const { return mRank; }
    bool isGold() const { return mIsGold; }
    uint32_t getMedals() const { return mMedals; }
    bool isTutor() const { return mTutor; }
    bool isTutorComplete() const { return mTutorComplete; }
    uint32_t getStrongestTopPlace() const { return mStrongestTopPlace; }
    uint32_t getStrongestTopCountryPlace() const { return mStrongestTopCountryPlace; }

    void setGoldNick(bool gold) { mIsGold = gold; }
    void setMedals(uint32_t medals) { mMedals = medals; }
    void setRank(int32_t rank) { mRank = rank; }
    void setTutorComplete() { mTutorComplete = true; }

private:
    int32_t mRank = 0;  // grade / 10 - 1
    bool mIsGold = false;
    uint32_t mMedals = 0;
    bool mTutor = false;
    bool mTutorComplete = true;
    uint32_t mStrongestTopPlace = 0;
    uint32_t mStrongestTopCountryPlace = 0;
};
}  // namespace gameAPI
