// The player account's readers of outside bytes: the same bytes taken as a
// stored agreement file, as the agreements answer of the server (then read
// through every agreement query), as the declined Game Center file "i" and
// as the scrambled offline state "om".
#include "FuzzSupport.h"

#include "core/Log.h"
#include "core/plist/Plist.h"
#include "gameAPI/services/gdpr/gdpr.h"
#include "tools/game_account/game_account.h"
#include "tools/offline_mode/offline_mode.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    int64_t sum = 0;
    gdpr::Agreement agreement;
    if (gdpr::readAgreementFile(data, uint32_t(size), "fuzz", agreement))
        sum += agreement.type + agreement.id + int64_t(agreement.version.size()) +
               int64_t(agreement.localizations[0].text.size());
    if (gdpr::applyAgreementsAnswer(data, uint32_t(size)))
    {
        for (int32_t type = 0; type < gdpr::numAgreementTypes; ++type)
        {
            const char* text = gdpr::getAgreementText(type);
            sum += (text ? int64_t(strlen(text)) : 0) + gdpr::getAgreementSee(type);
        }
        sum += gdpr::getAcceptTimestamp() + gdpr::getFinishTimestamp() + int64_t(gdpr::agreements().size());
    }
    if (game_account::readIgnoredFile(data, uint32_t(size)))
        sum += int64_t(strlen(game_account::getIgnoredGameCenterPlayerId()));
    plist::Element* state = offline_mode::readState(data, uint32_t(size), "fuzz");
    sum += state != nullptr;
    plist::destroyElement(state);
    if (sum == 0x7fffffff)
        ZYR_LOG_INFO("%lld\n", static_cast<long long>(sum));
    return 0;
}
