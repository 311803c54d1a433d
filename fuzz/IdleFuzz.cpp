// The idle scenery's description: any property list as "configs/idle.plist",
// a cloud made from it at a few places with a cloud material present, and
// the idle queue run for a while before the module stops.
#include "FuzzSupport.h"

#include "app/App.h"
#include "core/Vary.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "gameplay/idle/Idle.h"
#include "graphics/2d/Material.h"
#include "graphics/render/Texture.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zyr_fuzz::startEngine();
        Texture* texture = Texture::create(Texture::fmt8888, 4, 4, 0xffffffffu, nullptr);
        Material::create(texture, "cloud_1", nullptr);  // kept for the whole run
        texture->release();
        return true;
    }();
    (void)started;
    zyr_fuzz::writeDataFile("configs/idle.plist", data, size);
    idle::init("configs/idle.plist");
    const std::string entries = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
                                "<dict><key>type</key><string>clouds</string><key>x</key><integer>10</integer>"
                                "<key>y</key><integer>20</integer></dict>"
                                "<dict><key>type</key><string>birds</string></dict>"
                                "<dict><key>type</key><integer>3</integer></dict></array></plist>";
    plist::Element* list = plist::load(entries.data(), uint32_t(entries.size()));
    plist::Elem handle(list);
    for (uint32_t i = 0; i < plist::getNumElems(handle); ++i)
        idle::create(plist::getElemByIndex(handle, i));
    plist::clear(handle);
    for (int i = 0; i < 20; ++i)
        vary::update(0.25f);
    idle::shutdown();
    return 0;
}
