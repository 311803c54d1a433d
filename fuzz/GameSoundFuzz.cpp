// The sound configuration: any property list as the sounds config, its
// groups and templates loaded, then every template preloaded, played loose
// and at a position, and the engine run a few frames.
#include "FuzzSupport.h"

#include "app/App.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundGroup.h"
#include "game/GameSound/GameSoundTemplate.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A 10 ms mono 16-bit WAVE file, so that a config naming "click" plays.
std::string clickWave()
{
    const uint32_t samples = 441;
    std::string wave;
    auto put32 = [&](uint32_t v) { wave.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { wave.append(reinterpret_cast<const char*>(&v), 2); };
    wave += "RIFF";
    put32(36 + samples * 2);
    wave += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    wave += "data";
    put32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        put16(uint16_t(i * 97));
    return wave;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startEngine();
        const std::string wave = clickWave();
        zyr_fuzz::writeDataFile("click.wav", reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
        return true;
    }();
    (void)started;
    std::vector<uint8_t> text(data, data + size);
    text.push_back(0);  // as the file reads give it
    plist::Element* root = plist::load(text.data(), uint32_t(size));
    if (!root)
        return 0;
    const plist::Elem config(root);
    const plist::Elem sounds = plist::getElem(config, "sounds");
    GameSound::loadAll(sounds, plist::getElem(config, "groups"));
    const uint32_t count = plist::getType(sounds) == plist::tDict ? plist::getNumElems(sounds) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = plist::getName(plist::getElemByIndex(sounds, i));
        GameSoundTemplate::preloadByName(name, false);
        GameSound::playByName(name, nullptr);
        const Vec2 at(100.0f * float(i), -50.0f);
        GameSound::playByName(name, &at);
    }
    for (int frame = 0; frame < 3; ++frame)
        app::update(0.02f);
    GameSound::removeAll();
    GameSoundGroup::removeAll();
    GameSoundTemplate::removeAll();
    plist::destroyElement(root);
    return 0;
}
