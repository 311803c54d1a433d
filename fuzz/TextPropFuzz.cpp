// The text prop's tags: any text set on a label, so that its image, box and
// template tags are parsed, the rewritten text drawn, and the embedded
// children placed; then the same text with its tags escaped.
#include "FuzzSupport.h"

#include "graphics/2d/Material.h"
#include "graphics/render/Texture.h"
#include "graphics/text/TextRenderer.h"
#include "ui/elems/UIElement.h"
#include "ui/elems/props/UIPText.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Scene
{
    UIElement* label = nullptr;
    UIPText* text = nullptr;
};

Scene makeScene()
{
    zyr_fuzz::startEngine();
    zyr_fuzz::copyFontToData("fonts/bender.ttf");
    if (!zyr_freetype::loadFont("Bender", "fonts/bender.ttf"))
        abort();
    Texture* texture = Texture::create(Texture::fmt8888, 8, 8, 0xFF00FF00u, "icon_tex");
    Material::create(texture, "icon", nullptr);  // kept for the whole run
    texture->release();
    UIPText::setTemplateFactory([](const char* name, UIPText*, Vec2& size) -> UIElement* {
        if (std::string(name) != "star")
            return nullptr;
        UIElement* star = UIElement::create("star", false);
        if (size.x == 0 && size.y == 0)
            star->setSize(Vec2(6, 5));
        return star;
    });
    Scene scene;
    scene.label = UIElement::create("label", UIElement::getRoot(), 4, true);
    // A screen-sized label: most texts fit at the asked size, and a text
    // that fits at no size (each tried in turn) stays the exception.
    scene.label->setSize(Vec2(480, 320));
    scene.text = scene.label->getOrCreateProp<UIPText>();
    // The glyphs of printable ASCII at every size a fit may try, cached
    // once: otherwise each input that adds to the glyph cache is run again
    // by the leak check, and most inputs did.
    std::string ascii;
    for (char c = ' '; c < 0x7f; ++c)
        ascii += c;
    for (int32_t fontSize = 1; fontSize <= 14; ++fontSize)
        scene.text->setup(ascii.c_str(), "Bender", fontSize, 0xFFFFFFFFu, Vec2(), UIPText::cmDockLeftTop, 1, false, 0);
    scene.text->setup("", "Bender", 14, 0xFFFFFFFFu, Vec2(), UIPText::cmDockLeftTop, 1, false, 0);
    return scene;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scene scene = makeScene();
    // The prop keeps 1,023 characters: the first 1,100 bytes still reach its
    // cut, and the render of each longer input only took longer.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1100));
    const std::string line = text.c_str();  // the prop takes zero-terminated text
    scene.text->change(line.c_str());

    std::string parsed = line;
    std::vector<UIPText::EmbeddedItem> items;
    const bool resolved = scene.text->parseMarkup(parsed, items);
    if (resolved != !items.empty())
        abort();
    for (UIPText::EmbeddedItem& item : items)
        if (item.element)
            item.element->remove();
    // The label emptied and what was removed deleted, as a frame would:
    // otherwise every input's children and rendered text outlived it, and
    // libFuzzer ran each input that ended with more blocks than it started
    // with again under the leak check, which took half of the time.
    scene.text->change("");
    UIElement::flushDeferred();
    return 0;
}
