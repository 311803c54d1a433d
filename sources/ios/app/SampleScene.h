#pragma once

#include <vector>

class Material;
class Sprite;

namespace qor
{
// What the program shows at start-up until the game's own screens exist: a
// planet and three ships from the data folder's "sample" images, a title text
// and an orbit drawn by debug drawing, laid out in the 1024 x 768 design
// size. Made after the engine started, removed before it stops.
class SampleScene
{
public:
    SampleScene() = default;
    SampleScene(const SampleScene&) = delete;
    SampleScene& operator=(const SampleScene&) = delete;
    ~SampleScene() { destroy(); }

    // False when an image could not be loaded; what loaded stays shown.
    bool create();
    void destroy();
    const std::vector<Sprite*>& sprites() const { return mSprites; }

private:
    Material* image(const char* name);
    Sprite* add(Material* material, int layer, float x, float y, float size);
    bool addTitle(const char* text);

    std::vector<Material*> mMaterials;
    std::vector<Sprite*> mSprites;
    bool mOrbitShown = false;
};
}  // namespace qor
