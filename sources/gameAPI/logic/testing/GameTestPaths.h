#pragma once

#include "testing/TestPaths.h"

#include <string>
#include <string_view>

namespace qor_test
{
// The checkout's game data folder, or a path under it ("fonts/default.ttf").
inline std::string dataPath(std::string_view relative = {})
{
    std::string path = zyr_test::sourcePath("data");
    if (!relative.empty())
    {
        path += '/';
        path += relative;
    }
    return path;
}

// The encoded own profile that the build writes for the loopback game server.
inline std::string ownProfilePath()
{
    return zyr_test::buildPath("tools/gameserver/data/own_profile.pb");
}
}  // namespace qor_test
