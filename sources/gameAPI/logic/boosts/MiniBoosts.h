#pragma once

#include "common/SimpleArray.h"
#include "gameAPI/logic/boosts/MiniBoost.h"

#include <cstdint>

namespace google::protobuf
{
template <typename T>
class RepeatedPtrField;
}

namespace gameAPI
{
class StarBase;

// The active mini boosts of a star base, at most 32: loaded from the
// profile (in an attack or a replay the defender's and the attacker's
// shares), bought and extended, and dropped once over, which the scripts
// hear of. Main thread only.
class MiniBoosts
{
public:
    using Records = google::protobuf::RepeatedPtrField<game_logic::mini_boosts::MiniBoost>;
    static constexpr uint32_t kMaxBoosts = 32;

    explicit MiniBoosts(StarBase* starBase) : mStarBase(starBase) {}

    // Attack and replay take the defence set of the profile's list and the
    // attack set of the attacker's (may be null); other modes take every boost.
    void load(int32_t starBaseMode, const Records& profile, const Records* attack);
    const MiniBoost* findActiveBoost(const MiniBoost::Key& key) const;
    // Paid: the price of the boost's level in crystals first, and the server
    // told (not for helicopters). An active boost runs one duration longer,
    // a new one starts at level 1. The scripts hear "onBuyMiniboost" always.
    void buy(const MiniBoost::Key& key, bool paid);
    // The scripts report a boost over: the capacity's star ports recompute.
    void onFinish(int32_t type);
    // Drops the boosts whose end is before the server time.
    void update();

    uint32_t size() const { return mBoosts.size(); }
    const MiniBoost& at(uint32_t index) const { return mBoosts[index]; }

private:
    bool append(const MiniBoost& boost);

    StarBase* mStarBase;  // not owned
    SimpleArray<MiniBoost, kMaxBoosts> mBoosts;
};
}  // namespace gameAPI
