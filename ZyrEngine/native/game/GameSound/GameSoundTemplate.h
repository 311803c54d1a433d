#pragma once

#include "common/SimpleString.h"
#include "core/plist/PlistAccess.h"
#include "math/Vec2.h"

#include <cstdint>

class GameSound;
class GameSoundGroup;

// A named recipe for game sounds: what to play, with which volume, speed and
// loop flag, in which group. Kinds are registered by type name with a creator
// and a destroyer; the engine's own are "single", "sequence" and "random".
// Templates live in a name-sorted list that owns them and are read from the
// sound configuration's "sounds" dictionary. Main thread only.
class GameSoundTemplate
{
public:
    using Creator = GameSoundTemplate* (*)(const char* templateName);
    using Destroyer = void (*)(GameSoundTemplate* gameSoundTemplate);
    // Registers a wanted resource with the resource loader: type, name,
    // directory, storage.
    using WantLoadedFunction = void (*)(int32_t type, const char* name, const char* directory, int32_t storage);

    static constexpr uint32_t kMaxTypes = 16;
    static constexpr uint32_t kMaxTemplates = 128;
    static constexpr uint32_t kNameSize = 32;
    // The resource loader's type of sounds.
    static constexpr int32_t kSoundResourceType = 2;

    // The game sounds' module start: not muted, the listener at the origin
    // at world scale 1, the frame step in update queue 0 and the three engine
    // types registered.
    static void registerDefaultTypes();
    // Forgets every type; the templates must be gone already (module stop).
    static void unregisterAllTypes();
    static bool reg(const char* typeName, Creator creator, Destroyer destroyer);
    static uint32_t getNumTypes();

    // Null with a log line for invalid arguments, an unknown type, a taken
    // name, a creator that makes nothing or a full list.
    static GameSoundTemplate* create(const char* typeName, const char* templateName);
    static GameSoundTemplate* get(const char* name);
    static void remove(const char* name);
    static void removeAll();
    static uint32_t getNumTemplates();
    static bool preloadByName(const char* name, bool deferred);
    static void setLoop(GameSoundTemplate* gameSoundTemplate, bool on);
    // One template per item of the "sounds" dictionary; a bad item is logged
    // and skipped. False only without a dictionary.
    static bool loadAll(plist::Elem sounds);

    // Where deferred preloads go (the resource loader's wantLoaded); without
    // one a deferred preload registers nothing and answers false.
    static void setWantLoadedFunction(WantLoadedFunction function);

    virtual const char* getTypeName() const = 0;
    // A new sound with one reference for the caller, or null.
    virtual GameSound* createInstance(const Vec2* position) = 0;
    virtual bool preload(bool deferred) = 0;
    virtual ~GameSoundTemplate() = default;
    virtual bool load(plist::Elem element) = 0;

    const char* getName() const { return mName.c_str(); }
    float getVolume() const { return mVolume; }
    float getSpeed() const { return mSpeed; }
    bool isLooping() const { return mLoop; }
    GameSoundGroup* getGroup() const { return mGroup; }
    void setVolume(float volume) { mVolume = volume; }
    void setSpeed(float speed) { mSpeed = speed; }
    void setGroup(GameSoundGroup* group) { mGroup = group; }

protected:
    explicit GameSoundTemplate(const char* name);
    GameSoundTemplate(const GameSoundTemplate&) = delete;
    GameSoundTemplate& operator=(const GameSoundTemplate&) = delete;

    // False while muted and while the group refuses a sound there.
    bool canCreate(const Vec2* position) const;
    // This template's volume, speed, loop and group onto the sound.
    void applyTemplate(GameSound* sound) const;
    // A sound file's buffer now, or registered with the resource loader.
    static bool preloadSound(const char* soundName, bool deferred);

    SimpleString<kNameSize> mName;
    float mVolume = 1.0f;
    float mSpeed = 1.0f;
    bool mLoop = false;
    GameSoundGroup* mGroup = nullptr;
};
