// The contact sheet's readers of a session and a journal: the input up to
// its first NUL byte is the session, the rest the journal. Every frame a
// scene is found for is one its captures name.
#include "Scenes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view session = input.substr(0, split);
    const std::string_view journal = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    contact_sheet::Scenes scenes = contact_sheet::readScenes(session, "fuzz.session");
    contact_sheet::applyJournal(journal, scenes);
    for (const contact_sheet::Scene& scene : scenes.scenes)
    {
        if (scene.captures.empty() || scene.name.size() > contact_sheet::kMaxSceneName)
            abort();
        for (const contact_sheet::Scene::Range& range : scene.captures)
        {
            if (range.first < 1 || range.first > range.last || range.last > qor::kMaxSessionFrames)
                abort();
            const int found = scenes.sceneOf(range.last);
            if (found < 0 || !scenes.scenes[static_cast<size_t>(found)].captures_frame(range.last))
                abort();
        }
        const std::string name = contact_sheet::slug(scene.name);
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            abort();
    }
    return 0;
}
