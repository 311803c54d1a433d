#include "graphics/2d/GameSpriteTemplate.h"

#include "core/Log.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "math/Random.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Sorted by name in byte order; owns the templates.
std::vector<GameSpriteTemplate*> gTemplates;

std::vector<GameSpriteTemplate*>::iterator lowerBound(const char* name)
{
    return std::lower_bound(gTemplates.begin(), gTemplates.end(), name,
                            [](const GameSpriteTemplate* t, const char* n) { return strcmp(t->getName(), n) < 0; });
}

std::vector<GameSpriteTemplate*>::iterator find(const char* name)
{
    auto it = lowerBound(name);
    return it != gTemplates.end() && strcmp((*it)->getName(), name) == 0 ? it : gTemplates.end();
}

// Both ends included; no random number is drawn for a single choice.
uint32_t pick(uint32_t count)
{
    return count == 1 ? 0 : uint32_t(math::randomInt(0, int32_t(count) - 1));
}
}  // namespace

// ---- registry

void GameSpriteTemplate::init() {}

void GameSpriteTemplate::shutdown()
{
    removeAll();
}

GameSpriteTemplate* GameSpriteTemplate::create(const char* name, int32_t layer, uint8_t gameSpriteFlags, int32_t queue)
{
    if (!name || !*name)
    {
        ZYR_LOG_ERROR("Couldn't create Game Sprite Template! Invalid name!\n");
        return nullptr;
    }
    const SimpleString<kNameSize> key(name);
    auto at = lowerBound(key.c_str());
    if (at != gTemplates.end() && key == (*at)->getName())
    {
        ZYR_LOG_ERROR("Couldn't create Game Sprite Template with name '%s' because it's already exists!\n", name);
        return nullptr;
    }
    GameSpriteTemplate* created = new GameSpriteTemplate(key, layer, gameSpriteFlags, queue);
    gTemplates.insert(at, created);
    return created;
}

GameSpriteTemplate* GameSpriteTemplate::get(const char* name)
{
    if (!name || !*name)
        return nullptr;
    auto it = find(name);
    return it == gTemplates.end() ? nullptr : *it;
}

void GameSpriteTemplate::remove(GameSpriteTemplate* gameSpriteTemplate)
{
    auto it = std::find(gTemplates.begin(), gTemplates.end(), gameSpriteTemplate);
    if (it == gTemplates.end())
        return;
    gTemplates.erase(it);
    delete gameSpriteTemplate;
}

void GameSpriteTemplate::removeByName(const char* name)
{
    remove(get(name));
}

void GameSpriteTemplate::removeAll()
{
    // Taken out first, so that nothing a destructor does sees a half-emptied registry.
    std::vector<GameSpriteTemplate*> all;
    all.swap(gTemplates);
    for (GameSpriteTemplate* t : all)
        delete t;
}

uint32_t GameSpriteTemplate::getNumTemplates()
{
    return uint32_t(gTemplates.size());
}

// ---- one template

GameSpriteTemplate::GameSpriteTemplate(const SimpleString<kNameSize>& name, int32_t layer, uint8_t gameSpriteFlags,
                                       int32_t queue)
    : mName(name), mLayer(int16_t(layer)), mGameSpriteFlags(gameSpriteFlags), mQueue(queue)
{
}

GameSpriteTemplate::~GameSpriteTemplate()
{
    for (Material* material : mMaterials)
        material->release();
    mMaterials.clear();
    mAnimSlots.clear();
    for (GameSprite::Affector* prototype : mAffectors)
        prototype->release();
    mAffectors.clear();
}

bool GameSpriteTemplate::addMaterial(Material* material)
{
    if (!material || !mMaterials.canAdd() || !mAnimSlots.empty())
    {
        ZYR_LOG_ERROR("Couldn't add material to template with name '%s'\n", mName.c_str());
        return false;
    }
    material->addRef();
    mMaterials.pushBack(material);
    return true;
}

bool GameSpriteTemplate::addAnimFrame(int32_t slot)
{
    if (slot < 0 || !mAnimSlots.canAdd() || !mMaterials.empty())
    {
        ZYR_LOG_ERROR("Couldn't add anim frame to template with name '%s'\n", mName.c_str());
        return false;
    }
    mAnimSlots.pushBack(slot);
    return true;
}

bool GameSpriteTemplate::addAffector(GameSprite::Affector* affector)
{
    if (!affector || !mAffectors.canAdd())
    {
        ZYR_LOG_ERROR("Couldn't add affector to template with name '%s'\n", mName.c_str());
        return false;
    }
    if (!affector->takeOwnership())
        return false;
    mAffectors.pushBack(affector);
    return true;
}

Sprite* GameSpriteTemplate::createSprite() const
{
    if (!mAnimSlots.empty())
    {
        AnimSprite* sprite = AnimSprite::create(mAnimSlots[pick(mAnimSlots.size())], mLayer);
        if (sprite && mFrameRate >= 0)
            sprite->setFrameRate(float(mFrameRate));
        return sprite;
    }
    if (!mMaterials.empty())
        return Sprite::create(mMaterials[pick(mMaterials.size())], mLayer);
    return nullptr;
}

GameSprite* GameSpriteTemplate::obtain() const
{
    Sprite* sprite = createSprite();
    if (!sprite)
        return nullptr;
    sprite->setFlags(mSpriteFlags);
    GameSprite* gameSprite = GameSprite::createFromSprite(sprite, mGameSpriteFlags, nullptr, mQueue);
    if (!gameSprite)
    {
        // The sprite was made here: destroy it unless the refusal already did.
        if (!(mGameSpriteFlags & GAME_SPRITE_FLAG_DESTROY_SPRITE))
            sprite->destroy();
        return nullptr;
    }
    for (GameSprite::Affector* prototype : mAffectors)
        gameSprite->addAffector(prototype->clone());
    return gameSprite;
}
