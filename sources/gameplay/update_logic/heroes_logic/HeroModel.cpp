/*
 * Builds a hero entity from models looked up by name, but only while the switch is on. The body is
 * made first because addGun attaches to it and searches its model for the bone; guns and flashes
 * are optional, so a missing one does not fail the hero.
 */
#include "gameplay/update_logic/heroes_logic/HeroModel.h"

#include "core/Log.h"
#include "graphics/3d/Model.h"
#include "graphics/render/Entity.h"

#include <cstring>

namespace
{
bool gEnabled = false;

// The match is exact and the first bone of that name wins; -1 means there is none.
int32_t boneIndex(const Model* model, const char* name)
{
    for (uint32_t i = 0; i < model->getNumBones(); ++i)
        if (std::strcmp(model->getBones()[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

// A gun on `bone` of the hero and its hidden flash on the gun; the parts
// whose models are missing are left out.
void addGun(Entity* hero, const char* bone, const char* flashName)
{
    Model* gunModel = Model::find(hero_model::kGunModelName);
    Entity* gun = gunModel ? Entity::create(gunModel, bone, 0) : nullptr;
    if (!gun)
        return;
    gun->attachTo(hero, boneIndex(hero->getModel(), bone));
    Model* flashModel = Model::find(hero_model::kFlashModelName);
    // The flash is created under flashName, the name HeroUpdateLogic later passes to findByName.
    if (Entity* flash = flashModel ? Entity::create(flashModel, flashName, 0) : nullptr)
    {
        flash->attachTo(gun, -1);
        flash->setHidden(true);
    }
}
}  // namespace

namespace hero_model
{
void setEnabled(bool enabled)
{
    gEnabled = enabled;
}

bool isEnabled()
{
    return gEnabled;
}

Entity* createHero()
{
    if (!gEnabled)
        return nullptr;
    Model* model = Model::find(kModelName);
    Entity* hero = model ? Entity::create(model, kModelName, 0) : nullptr;
    if (!hero)
        return nullptr;
    ZYR_LOG_INFO("create NEW hero!\n");
    addGun(hero, "gunLeft", "fireLeft");
    addGun(hero, "gunRigt", "fireRigt");
    const int32_t idle = model->findAnimation(kIdle);
    // A model without the idle animation still gives a hero, with nothing started.
    if (idle >= 0)
    {
        hero->playAnimation(idle, 0, 0.0f);
        hero->setAnimationLoop(idle, true);
    }
    return hero;
}
}  // namespace hero_model
