/*
 * Registers template types by name, makes named templates from them and holds those in one sorted,
 * owning list. loadAll lets an item's type key pick the creator, has the new template load its own
 * value, and then stores volume, group and speed, which applyTemplate later puts on sounds. Types
 * must be registered before templates are made and must outlast them, because a template is
 * destroyed through its type's record. Groups must be loaded before templates, since a group's
 * name is looked up only while loading.
 */
#include "game/GameSound/GameSoundTemplate.h"

#include "common/resource_loader/ResourceLoader.h"

#include "common/SimpleArray.h"
#include "core/Log.h"
#include "core/Vary.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundGroup.h"
#include "game/GameSound/random/GameSoundRandom.h"
#include "game/GameSound/sequence/GameSoundSequence.h"
#include "game/GameSound/single/GameSoundSingle.h"
#include "media/sound/SoundLoader.h"
#include "media/sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The destroyer receives what the creator of the same record made, so the two must match.
struct TypeRecord
{
    SimpleString<GameSoundTemplate::kNameSize> name;
    GameSoundTemplate::Creator creator = nullptr;
    GameSoundTemplate::Destroyer destroyer = nullptr;
};

SimpleArray<TypeRecord, GameSoundTemplate::kMaxTypes> gTypes;                  // registration order
SimpleArray<GameSoundTemplate*, GameSoundTemplate::kMaxTemplates> gTemplates;  // sorted by name, owned
// Deferred preloads go to the resource loader; tests put a recorder here.
GameSoundTemplate::WantLoadedFunction gWantLoaded = resource_loader::wantLoaded;

// A name as it is stored: cut to the capacity without a report.
SimpleString<GameSoundTemplate::kNameSize> storedName(const char* name)
{
    // Names that agree in their first kNameSize - 1 characters become the same stored name, so
    // lookups and duplicate checks treat them as one.
    SimpleString<GameSoundTemplate::kNameSize> stored;
    stored.set(name, uint32_t(strnlen(name, GameSoundTemplate::kNameSize - 1)));
    return stored;
}

// Compares with the stored name, which may have been cut; reg and create therefore pass theirs
// through storedName first.
const TypeRecord* findType(const char* typeName)
{
    for (const TypeRecord& type : gTypes)
        if (strcmp(type.name.c_str(), typeName) == 0)
            return &type;
    return nullptr;
}

// Index of the first template whose name is not below the given one, or the list's size when all
// are below. Among a, c, e a search for d looks at c, then at e, and returns 2.
uint32_t lowerBound(const char* name)
{
    uint32_t low = 0;
    uint32_t high = gTemplates.size();
    while (low < high)
    {
        const uint32_t middle = (low + high) / 2;
        if (strcmp(gTemplates[middle]->getName(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Destroys a template that has left (or never joined) the list.
void destroyTemplate(GameSoundTemplate* gameSoundTemplate)
{
    // The type name a template reports must be the one it was registered under; otherwise the
    // failure is logged and nothing is destroyed.
    const TypeRecord* type = findType(gameSoundTemplate->getTypeName());
    if (type)
        type->destroyer(gameSoundTemplate);
    else
        ZYR_LOG_ERROR("Couldn't remove Game Sound Template with name '%s'. It's not registered!\n",
                      gameSoundTemplate->getName());
}
}  // namespace

GameSoundTemplate::GameSoundTemplate(const char* name)
{
    if (ZYR_CHECK(name && *name))
        mName = storedName(name);
}

void GameSoundTemplate::registerDefaultTypes()
{
    // Besides the types, this sets the module's starting state: sound unmuted, listener and scale
    // reset, and the frame update hooked in.
    GameSound::unmute();
    GameSoundGroup::resetListener();
    vary::addUpdateCallback(GameSound::updateAll, vary::kAppQueue);
    // The order matters: loadAll tries the types in the order of registration, so an item with
    // several type keys becomes a single first.
    reg("single", GameSoundSingleTemplate::creator, GameSoundSingleTemplate::destroyer);
    reg("sequence", GameSoundSequenceTemplate::creator, GameSoundSequenceTemplate::destroyer);
    reg("random", GameSoundRandomTemplate::creator, GameSoundRandomTemplate::destroyer);
}

void GameSoundTemplate::unregisterAllTypes()
{
    // Templates still in the list would lose the records that hold their destroyers, so removeAll
    // has to come first.
    ZYR_CHECK(gTemplates.empty());
    gTypes.clear();
}

bool GameSoundTemplate::reg(const char* typeName, Creator creator, Destroyer destroyer)
{
    if (!typeName || !typeName[0] || !creator || !destroyer)
    {
        ZYR_LOG_ERROR("Couldn't reg Game Sound Template! Invalid params!\n");
        return false;
    }
    // Cut before the duplicate check, so that two long names with the same stored form cannot both
    // be registered.
    const SimpleString<kNameSize> name = storedName(typeName);
    if (findType(name.c_str()))
    {
        ZYR_LOG_ERROR("Couldn't reg Game Sound Template '%s'! This type already registered!\n", typeName);
        return false;
    }
    if (!gTypes.canAdd())
    {
        ZYR_LOG_ERROR("Couldn't reg Game Sound Template '%s'! Limit reached: '%d'!\n", typeName, int32_t(kMaxTypes));
        return false;
    }
    TypeRecord& type = gTypes.add();
    type.name = name;
    type.creator = creator;
    type.destroyer = destroyer;
    return true;
}

uint32_t GameSoundTemplate::getNumTypes()
{
    return gTypes.size();
}

GameSoundTemplate* GameSoundTemplate::create(const char* typeName, const char* templateName)
{
    if (!typeName || !typeName[0] || !templateName || !templateName[0])
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Template! Invalid params!\n");
        return nullptr;
    }
    const TypeRecord* type = findType(storedName(typeName).c_str());
    if (!type)
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Template with type '%s'! Type was not registered!\n", typeName);
        return nullptr;
    }
    if (get(templateName))
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Template with name '%s' because it's already exists!\n",
                      templateName);
        return nullptr;
    }
    // The template is made before the list is checked for room, so a full list means handing it
    // back to its type's destroyer.
    GameSoundTemplate* created = type->creator(templateName);
    if (!created)
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Template with name '%s'. Wrong creator for type '%s'!\n",
                      templateName, typeName);
        return nullptr;
    }
    if (!gTemplates.canAdd())
    {
        ZYR_LOG_WARNING("Couldn't create Game Sound Template with name '%s'. Limit reached: '%d'!\n", templateName,
                        int32_t(kMaxTemplates));
        destroyTemplate(created);
        return nullptr;
    }
    // Placed by its stored name, not by the one passed in, which may be longer and could sort
    // differently.
    gTemplates.insert(gTemplates.begin() + lowerBound(created->getName()), created);
    return created;
}

GameSoundTemplate* GameSoundTemplate::get(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    // The key is cut like the stored names, so a template made under a long name is still found by
    // that name.
    const SimpleString<kNameSize> key = storedName(name);
    const uint32_t at = lowerBound(key.c_str());
    return at < gTemplates.size() && strcmp(gTemplates[at]->getName(), key.c_str()) == 0 ? gTemplates[at] : nullptr;
}

void GameSoundTemplate::remove(const char* name)
{
    GameSoundTemplate* found = get(name);
    if (!found)
    {
        ZYR_LOG_ERROR("Couldn't remove Game Sound Template with name '%s'. Not found!\n", name ? name : "");
        return;
    }
    // The remaining templates must stay sorted for get to work. The entry leaves the list before
    // its object is destroyed, so no lookup can return it in between.
    gTemplates.removeAt(uint32_t(gTemplates.find(found)), true);
    destroyTemplate(found);
}

void GameSoundTemplate::removeAll()
{
    // The list is emptied before the first destroyer runs; a lookup made during the teardown finds
    // nothing instead of a template already gone.
    SimpleArray<GameSoundTemplate*, kMaxTemplates> all = gTemplates;
    gTemplates.clear();
    for (GameSoundTemplate* gameSoundTemplate : all)
        destroyTemplate(gameSoundTemplate);
}

uint32_t GameSoundTemplate::getNumTemplates()
{
    return gTemplates.size();
}

bool GameSoundTemplate::preloadByName(const char* name, bool deferred)
{
    GameSoundTemplate* found = get(name);
    // False for a plain sound file's name, as only templates are looked up here.
    return found && found->preload(deferred);
}

void GameSoundTemplate::setLoop(GameSoundTemplate* gameSoundTemplate, bool on)
{
    // Reaches only sounds made afterwards, because applyTemplate reads the flag when it sets up a
    // sound.
    if (ZYR_CHECK(gameSoundTemplate))
        gameSoundTemplate->mLoop = on;
}

bool GameSoundTemplate::loadAll(plist::Elem sounds)
{
    if (plist::getType(sounds) != plist::tDict)
        return false;
    const uint32_t count = plist::getNumElems(sounds);
    for (uint32_t i = 0; i < count; ++i)
    {
        const plist::Elem item = plist::getElemByIndex(sounds, i);
        const char* name = plist::getName(item);
        GameSoundTemplate* made = nullptr;
        plist::Elem value;
        // The first registered type that is a key of the item and makes a template.
        for (uint32_t t = 0; t < gTypes.size() && !made; ++t)
        {
            // The loop ends as soon as a template is made, so this still holds that type's value
            // when load reads it. If create refuses, the next type is tried.
            value = plist::getElem(item, gTypes[t].name.c_str());
            if (value)
                made = create(gTypes[t].name.c_str(), name);
        }
        if (made && !made->load(value))
        {
            ZYR_LOG_ERROR("Couldn't load Game Sound Template with name '%s' from plist!\n", name);
            // Copied because remove destroys the template that owns the name.
            const SimpleString<kNameSize> madeName = made->mName;
            remove(madeName.c_str());
            made = nullptr;
        }
        if (!made)
        {
            ZYR_LOG_ERROR("Couldn't load Game Sound Template from plist! Unknown template type: '%s'!\n!\n", name);
            continue;
        }
        // Percent: 45 becomes 0.45 and 150 is held at 1. Without the key the template keeps its
        // default.
        if (const plist::Elem volume = plist::getElem(item, "volume"))
            made->mVolume = std::clamp(float(plist::getInt(volume, 100)) * 0.01f, 0.0f, 1.0f);
        // An unknown group name gives null, and the template then has no limit, delay or reach to
        // obey.
        if (const plist::Elem group = plist::getElem(item, "group"))
            made->mGroup = GameSoundGroup::find(plist::getString(group, ""));
        // Percent as well, held within 0.5 and 2: 30 becomes 0.5 and 250 becomes 2.
        if (const plist::Elem speed = plist::getElem(item, "speed"))
            made->mSpeed = std::clamp(float(plist::getInt(speed, 100)) * 0.01f, 0.5f, 2.0f);
    }
    return true;
}

void GameSoundTemplate::setWantLoadedFunction(WantLoadedFunction function)
{
    gWantLoaded = function;
}

bool GameSoundTemplate::canCreate(const Vec2* position) const
{
    // Muting refuses new sounds before the group is asked, whatever room it has.
    if (GameSound::isMute())
        return false;
    return !mGroup || mGroup->canAdd(position);
}

void GameSoundTemplate::applyTemplate(GameSound* sound) const
{
    // A value within 0.001 of 1 is not applied. This matters for containers, which call this on a
    // child already set up by its own template: a container left at 100 percent keeps the child's
    // volume and speed.
    if (std::abs(mVolume - 1.0f) >= 0.001f)
        sound->setVolume(mVolume);
    if (std::abs(mSpeed - 1.0f) >= 0.001f)
        sound->setSpeed(mSpeed);
    // Looping is only switched on here; a template without it leaves a looping child as it is.
    if (mLoop)
        sound->setLoop(true);
    // For a container's child this moves the sound from its own template's group to the
    // container's.
    if (mGroup)
        GameSound::setGroup(sound, mGroup);
}

bool GameSoundTemplate::preloadSound(const char* soundName, bool deferred)
{
    if (!soundName || !soundName[0])
        return false;
    // True here means only that the request was handed over, not that the sound exists or has been
    // loaded.
    if (deferred)
    {
        if (!gWantLoaded)
        {
            ZYR_LOG_WARNING("Couldn't register sound '%s' for loading: no resource loader!\n", soundName);
            return false;
        }
        gWantLoaded(kSoundResourceType, soundName, "", 0);
        return true;
    }
    SoundLoader* loader = SoundLoader::openSound(soundName, "", file::stData, false);
    bool result = false;
    // A loader can be returned and still carry an error, so both are checked, and the manager is
    // used only once it is ready.
    if (loader && loader->getError() == SoundLoader::eNoError && SoundManager::isReady())
        result = SoundManager::get()->preloadBuffer(soundName, loader);
    // Released whether or not the preload worked; the early conditions above must not skip this.
    if (loader)
        loader->release();
    return result;
}
