#pragma once

#include "metal/Png.h"
#include "metal/Resources.h"

#include <cstdint>
#include <string>

namespace qor
{
// Writes presented frames into a folder as "frame_0001.png", "frame_0002.png"
// and on, up to a limit (0: no limit). The screen shows no transparency, so
// the files are saved opaque. A frame that cannot be written ends the saving.
class FrameSaver
{
public:
    FrameSaver(std::string folder, uint32_t limit);

    // False when the frame was not written (limit reached, saving ended, an error).
    bool save(const mtl::Texture& frame);
    uint32_t framesSaved() const { return mSaved; }
    std::string pathOf(uint32_t number) const;

private:
    static mtl::Image opaque(mtl::Image image);

    std::string mFolder;
    uint32_t mLimit;
    uint32_t mSaved = 0;
    bool mFailed = false;
};
}  // namespace qor
