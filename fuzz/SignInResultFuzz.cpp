// A platform sign-in's result as the account reads it: any bytes, which
// must be a property list holding a dictionary. The account is not started,
// so a result that reads ends at the status request that cannot be made.
#include "FuzzSupport.h"

#include "common/account/Account.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    account::_onFacebookLoginResult(true, data, uint32_t(size));
    account::_onYandexLoginResult(true, data, uint32_t(size));
    return 0;
}
