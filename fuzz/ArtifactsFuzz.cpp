// The artifacts' outside input: the server's reset answer (its resources
// and module record, loaded into a star base's artifact list) after a first
// byte of 0, and an exchange selection text (its pairs read) after any other.
#include "FuzzSupport.h"

#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/artifacts/ArtifactProtections.h"

#include "modules.pb.h"
#include "profile_data.pb.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size == 0 || size > 1u << 16)
        return 0;
    if (data[0] != 0)
    {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::vector<gameAPI::ArtifactProtections::SelectionPart> parts;
        gameAPI::ArtifactProtections::parseSelection(text.c_str(), parts);
        return 0;
    }
    game_logic::modules::ResetArtifacts answer;
    if (!answer.ParseFromArray(data + 1, int(size - 1)))
        return 0;
    game_logic::profile_data::ProfileData profile;
    profile.mutable_star_base()->set_last_uid(1);
    *profile.mutable_star_base()->mutable_player_modules() = answer.inventory();
    gameAPI::StarBase base(profile);
    base.getArtifacts().load(answer.inventory());
    for (int32_t type = 0; type <= gameAPI::Artifact::numTypes; ++type)
        base.getArtifacts().getArtifactsForTower(type);
    return 0;
}
