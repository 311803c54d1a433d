// The loopback game server's scenario file: any bytes as the file, read as
// the sample game mode's install reads it. The install itself (the sample's
// own profile, the handlers on a server that is not started) runs once,
// without a file: the rest of it does not depend on the file, and took most
// of each input's time.
#include "FuzzSupport.h"

#include "GameMode.h"
#include "GameServer.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The sample's own profile alone in a folder: without the attack
    // profile beside it, which the install would read as well.
    static std::string profile;
    static const std::string path = [] {
        zyr_fuzz::startFileModules();
        std::ifstream in(QOR_OWN_PROFILE, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            abort();
        profile =
            zyr_fuzz::writeDataFile("own/own_profile.pb", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return zyr_fuzz::writeDataFile("scenario.txt", nullptr, 0);
    }();
    if (size > 1u << 16)
        return 0;
    zyr_fuzz::writeDataFile("scenario.txt", data, size);
    static const bool installed = [] {
        gameserver::GameServer server;
        gameserver::GameMode mode;
        gameserver::GameModeOptions options;
        options.ownProfileFile = profile;
        return mode.install(server, options);
    }();
    if (!installed)
        abort();
    gameserver::GameMode mode;
    mode.readScenario(path);
    mode.problems();
    return 0;
}
