// The place coefficients of both massacres' rewards.

#include "gameAPI/logic/Massacre/CorpMassacre.h"
#include "gameAPI/logic/Massacre/PlayerMassacre.h"

#include "common/config/Config.h"
#include "core/plist/PlistAccess.h"

#include <cstdio>

namespace gameAPI
{
namespace
{
// A config that is not found answers 1 here, and a place without an entry gets the same 1 as
// getFloat's default.
float coeffFromPlace(const char* configName, uint32_t place)
{
    const int32_t index = config::getIndexByName(configName);
    if (index < 0)
        return 1.0f;
    // The plist is keyed by text, so place 2 looks up "2"; ten digits and the terminator of the
    // largest uint32_t fit.
    char key[16];
    snprintf(key, sizeof(key), "%u", place);
    return plist::getFloat(
        plist::getElem(plist::getElem(config::getConfig(uint32_t(index)), "reward_coeff_from_place"), key), 1.0f);
}
}  // namespace

float CorpMassacre::getRewardCoeffFromPlace(uint32_t place)
{
    return coeffFromPlace("corp_massacre", place);
}

float PlayerMassacre::getRewardCoeffFromPlace(uint32_t place)
{
    return coeffFromPlace("massacre", place);
}
}  // namespace gameAPI
