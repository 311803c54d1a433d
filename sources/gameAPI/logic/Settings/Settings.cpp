/*
 * Keeps the player's language in step between the profile, the localization module and the server.
 * Loading applies a stored language silently; without one, the device's language is kept and
 * reported. A report goes out at once on a started base and otherwise waits for
 * EVENT_MAIN_PAGE_READY. The server's numbers are one higher than the local indexes.
 */
#include "gameAPI/logic/Settings/Settings.h"

#include "common/localization/Localization.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"

#include "profile_data.pb.h"

namespace gameAPI
{
Settings::Settings(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(mStarBase, "mStarBase");
}

Settings::~Settings()
{
    // The listener is registered only while a report is pending, and must not outlive this object.
    if (mReportPending)
        event::unregListener(EVENT_MAIN_PAGE_READY, this);
}

bool Settings::load(const game_logic::profile_data::ProfileData* profile)
{
    if (!ZYR_CHECK_TEXT(profile, "info"))
        return false;
    if (profile->has_settings() && profile->settings().has_language())
    {
        const int32_t stored = int32_t(profile->settings().language());
        ZYR_CHECK_TEXT(stored <= localization::kNumLanguages, "language < numLanguages");
        // Stored 3 becomes index 2. A stored 0 becomes -1, which setLanguage refuses, leaving the
        // language unchanged.
        setLanguage(stored - 1);
    }
    else if (const int32_t device = localization::getLanguage(); device < localization::kNumLanguages)
    {
        // The language followed from the device, while there is one.
        setLanguageAndReport(device);
    }
    mLoaded = true;
    return true;
}

int32_t Settings::getLanguage() const
{
    return localization::getLanguage();
}

bool Settings::setLanguage(int32_t language)
{
    if (!ZYR_CHECK_TEXT(language >= 0 && language < localization::kNumLanguages, "language < numLanguages"))
        return false;
    if (language != localization::getLanguage())
        localization::setLanguage(language, true);
    return true;
}

bool Settings::setLanguageAndReport(int32_t language)
{
    if (!setLanguage(language))
        return false;
    if (mStarBase && mStarBase->isStarted())
    {
        reportLanguage();
    }
    else if (!mReportPending)
    {
        // The flag keeps a second change before the event from registering twice. The report reads
        // the language when it is sent, so the latest one counts.
        mReportPending = true;
        event::regListener(EVENT_MAIN_PAGE_READY, this);
    }
    return true;
}

void Settings::reportLanguage()
{
    const int32_t language = localization::getLanguage();
    ZYR_CHECK_TEXT(language < localization::kNumLanguages, "language < numLanguages");
    protocol::sendStarBaseAction(protocol::sbaSetLocalisation,
                                 {protocol::NamedUniParam("localisation_type", language + 1)});
}

// The game takes input: the language taken before the base started is
// reported once.
void Settings::onEvent(unsigned char id, void*)
{
    if (id != EVENT_MAIN_PAGE_READY || !mReportPending)
        return;
    mReportPending = false;
    event::unregListener(EVENT_MAIN_PAGE_READY, this);
    reportLanguage();
}
}  // namespace gameAPI
