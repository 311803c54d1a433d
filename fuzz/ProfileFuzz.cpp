// The server's answer to a star-base request: the profile message, then the
// star base built from it with its buildings.
#include "FuzzSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"

#include "profile_data.pb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    game_logic::profile_data::ProfileData profile;
    if (size > 1u << 20 || !profile.ParseFromArray(data, int(size)))
        return 0;
    gameAPI::StarBase base(profile);
    return 0;
}
