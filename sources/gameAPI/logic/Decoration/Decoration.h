#pragma once

#include <cstdint>

namespace gameAPI
{
// A decoration on a base. The flags come first, Russia's and then the others
// in the order of their three-letter country codes.
class Decoration
{
public:
    enum Type : int32_t
    {
        dtFlagRus,
        dtFlagAUS,
        dtFlagBLR,
        dtFlagBRA,
        dtFlagCAN,
        dtFlagDEU,
        dtFlagDNK,
        dtFlagFRA,
        dtFlagGBR,
        dtFlagIDN,
        dtFlagIND,
        dtFlagJPN,
        dtFlagKAZ,
        dtFlagKOR,
        dtFlagMYS,
        dtFlagSGP,
        dtFlagSWE,
        dtFlagUKR,
        dtFlagUSA,
        dtFlagVNM,
        dtAncientIdol_1,
        dtAncientIdol_2,
        dtAncientIdol_3,
        dtAncientIdol_4,
        dtAncientIdol_5,
        dtAtomium,
        dtBones,
        dtOldSpaceship,
        numDecorationTypes,
    };
};
}  // namespace gameAPI
