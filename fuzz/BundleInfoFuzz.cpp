// The bundle's info property list ("Info.plist" beside the data folder):
// any bytes as the file, read into a bundle's settings as the program's
// start reads them; every setting it took is a named string. Then the
// settings read from it as the main bundle's: the Game Center player's
// sign-in answer, id and alias, the device's notification permission, and
// the account's control-parameters address and identity-file key.
#include "FuzzSupport.h"

#include "ios/AccountSettings.h"
#include "ios/app/ZyrAppDelegate.h"
#include "ios/services/gamecenter/GameCenter.h"
#include "ios/services/notifications/NotificationsCenter.h"

#include "foundation/Device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A player text the device's player may take from a setting.
bool isPlayerText(const std::string& text)
{
    return !text.empty() && text.size() <= zyr_ios::kMaxSettingPlayerText &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        zyr_fuzz::startFileModules();
        gamekit::LocalPlayer::reset(true);
        const std::string file = zyr_fuzz::writeDataFile("Info.plist", nullptr, 0);
        return file.substr(0, file.size() - std::string("/Info.plist").size());
    }();
    if (size > 1u << 20)
        return 0;
    zyr_fuzz::writeDataFile("Info.plist", data, size);
    foundation::Bundle bundle;
    bundle.resourcePath = folder;
    zyr_ios::loadInfoPlist(bundle);
    for (const auto& [key, value] : bundle.info)
        if (bundle.infoString(key, "\x01") != value)
            abort();
    foundation::mainBundle().info = bundle.info;
    zyr_ios::GameCenter::setUpLocalPlayer();
    const auto& behaviour = gamekit::LocalPlayer::local()->signInBehaviour();
    if (!behaviour || !isPlayerText(behaviour->playerId) || !isPlayerText(behaviour->alias))
        abort();
    zyr_ios::NotificationsCenter::setUpDevicePermission();
    // The account's settings: an address that fits, and without a key of the
    // bundle's own the built-in one.
    const account::Settings settings = zyr_ios::accountSettingsOf(bundle);
    const size_t addressLength = strlen(settings.controlParamsUrl.c_str());
    if (addressLength >= settings.controlParamsUrl.capacity())
        abort();
    if (!bundle.info.count(zyr_ios::kAccountFileKeyInfoKey) && settings.fileKey != account::Settings().fileKey)
        abort();
    return 0;
}
