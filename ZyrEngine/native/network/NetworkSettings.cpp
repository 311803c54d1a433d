/*
 * Keeps one process-wide Settings object; references from getSettings stay valid but show later
 * changes.
 */
#include "network/NetworkSettings.h"

namespace network
{
namespace
{
Settings gSettings;
}  // namespace

void setSettings(const Settings& settings)
{
    gSettings = settings;
}

const Settings& getSettings()
{
    return gSettings;
}

void resetSettings()
{
    gSettings = Settings{};
}
}  // namespace network
