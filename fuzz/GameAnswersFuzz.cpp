// The game API's answers read by the modules that sent them: any bytes as
// the answer's property list, read as the coupon answer (the crystals it
// grants a base, whose own count comes from the input's first four bytes),
// as the migration token answer (the token the player is shown) and as the
// token check answer (the account it names).
#include "FuzzSupport.h"

#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/services/account_migration/account_migration.h"
#include "gameAPI/services/coupons/coupons.h"

#include <climits>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size < 4 || size > 1u << 20)
        return 0;
    uint32_t bits = 0;
    memcpy(&bits, data, 4);
    const int32_t held = int32_t(bits & 0x7fffffffu);
    plist::Element* answer = plist::load(data + 4, uint32_t(size - 4));
    if (!answer)
        return 0;
    const int32_t crystals = coupons::rewardCrystalsOf(plist::Elem(answer), held);
    if (crystals < 0 || int64_t(held) + crystals > INT32_MAX)
        abort();
    if (gameAPI::accMigration::tokenOf(plist::Elem(answer)).length() > 15)
        abort();
    const gameAPI::accMigration::TokenCheck check = gameAPI::accMigration::tokenCheckOf(plist::Elem(answer));
    if (check.accountId.length() > 63 || (!check.exists && (check.newLevel != 0 || !check.accountId.empty())))
        abort();
    plist::destroyElement(answer);
    return 0;
}
