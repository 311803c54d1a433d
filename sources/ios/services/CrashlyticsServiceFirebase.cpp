/*
 * Hands crash-report data to the Firebase kit. setup() has to succeed first, since setParams() and
 * logMessage() send nothing and return false until fireBaseInited is set.
 */
#include "CrashlyticsServiceFirebase.h"

#include "services/FirebaseKit.h"

namespace qor
{
std::unique_ptr<CrashlyticsServiceFirebase> CrashlyticsServiceFirebase::create()
{
    return std::make_unique<CrashlyticsServiceFirebase>();
}

void CrashlyticsServiceFirebase::setup()
{
    setupFirebase();
}

bool CrashlyticsServiceFirebase::setParams(const char* text)
{
    if (!fireBaseInited)
        return false;
    services::firebase::Kit& kit = services::firebase::Kit::shared();
    for (const auto& [key, value] : zyr_ios::splitParams(text))
    {
        // There is no else, so the account id becomes the user id and is also kept as a custom
        // value.
        if (key == "zyr_account_id")
            kit.crashSetUserId(value);
        kit.crashSetCustomValue(key, value);
    }
    return true;
}

bool CrashlyticsServiceFirebase::logMessage(const char* text)
{
    // A null text is skipped, but the result still says whether Firebase is configured.
    if (fireBaseInited && text)
        services::firebase::Kit::shared().crashLog(text);
    return fireBaseInited;
}
}  // namespace qor
