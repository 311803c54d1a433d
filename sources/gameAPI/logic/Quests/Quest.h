#pragma once

#include <cstdint>

namespace gameAPI
{
// A quest: the action it asks for; the comment is the configuration's name.
class Quest
{
public:
    enum ActionType : int32_t
    {
        atBuildingBuild,     // "build"
        atBuildingUpgrade,   // "upgrade"
        atUnitResearch,      // "research"
        atUnitProduction,    // "train"
        atJoinCorp,          // "join_corp", no script constant
        atCorpWar,           // "corp_war", no script constant
        atCorpWin,           // "corp_win", no script constant
        atStarPortCapacity,  // "extend_star_port_capacity"
        atEnterLeague,       // "enter_league"
        atManual,            // "client_manual": progress set by scripts
        numActionTypes,
    };
};
}  // namespace gameAPI
