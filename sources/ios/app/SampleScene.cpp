#include "SampleScene.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/file/File.h"
#include "graphics/2d/Material.h"
#include "graphics/2d/Sprite.h"
#include "graphics/text/TextRenderer.h"
#include "tools/debug_draw/DebugDraw.h"

namespace qor
{
namespace
{
constexpr float kDesignWidth = 1024;
constexpr const char* kTitleFont = "Bender";
constexpr const char* kTitleFontPath = "fonts/Bender.otf";
const Vec2 kPlanetCentre(512, 420);

void drawOrbit(unsigned char, void*)
{
    debugDraw::setColor(0.4f, 0.8f, 1.0f, 1.0f);
    debugDraw::drawEllipse2D(kPlanetCentre, Vec2(250, 80));
}
}  // namespace

bool SampleScene::create()
{
    destroy();
    Material* planet = image("planet.png");
    Material* ship = image("ship.png");
    if (planet)
        add(planet, 1, kPlanetCentre.x - 128, kPlanetCentre.y - 128, 256);
    if (ship)
    {
        add(ship, 2, 200, 430, 96)->setAngle(30);
        Sprite* tinted = add(ship, 2, 740, 330, 96);
        tinted->setAngle(-20);
        tinted->setColorRGBA(1.0f, 0.7f, 0.5f, 1.0f);
        add(ship, 2, 600, 200, 48)->setAngle(160);
    }
    addTitle("ZyrEngine: first scene");
    event::regCallback(EVENT_DEBUG_DRAW, drawOrbit);
    mOrbitShown = true;
    return planet && ship;
}

void SampleScene::destroy()
{
    if (mOrbitShown)
        event::unregCallback(EVENT_DEBUG_DRAW, drawOrbit);
    mOrbitShown = false;
    for (Sprite* sprite : mSprites)
        Sprite::remove(sprite);
    mSprites.clear();
    for (Material* material : mMaterials)
        material->release();
    mMaterials.clear();
}

Material* SampleScene::image(const char* name)
{
    Material* material = Material::createFromFile(name, "sample", file::stData);
    if (material)
        mMaterials.push_back(material);
    return material;
}

Sprite* SampleScene::add(Material* material, int layer, float x, float y, float size)
{
    Sprite* sprite = Sprite::create(material, layer);
    sprite->setPosition(Vec2(x, y));
    sprite->setSize(Vec2(size, size));
    mSprites.push_back(sprite);
    return sprite;
}

bool SampleScene::addTitle(const char* text)
{
    // A font loads once per run; a second scene finds it loaded.
    zyr_freetype::loadFont(kTitleFont, kTitleFontPath);
    TextRenderRequest request;
    request.text = text;
    request.fontName = kTitleFont;
    request.fontSize = 48;
    request.colour = 0xFFFFD070;
    Material* title = Material::createText(request);
    if (!title)
    {
        ZYR_LOG_ERROR("Couldn't create the sample scene's title\n");
        return false;
    }
    mMaterials.push_back(title);
    Sprite* sprite = Sprite::create(title, 3);
    sprite->setPosition(Vec2((kDesignWidth - sprite->getSize().x) / 2, 60));
    mSprites.push_back(sprite);
    return true;
}
}  // namespace qor
