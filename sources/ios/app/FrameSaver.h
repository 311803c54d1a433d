#pragma once

#include "metal/Png.h"
#include "metal/Resources.h"

#include <cstdint>
#include <string>

namespace qor
{
// Writes presented frames into a folder as "frame_0001.png", "frame_0002.png"
// and on, up to a limit (0: no limit). The screen shows no transparency, so
// the files are saved opaque. Each frame is written whole or not at all: to a
// temporary file, read back, then renamed. A frame that cannot be written
// ends the saving, and the run then reports the failure in its exit status.
class FrameSaver
{
public:
    FrameSaver(std::string folder, uint32_t limit);

    // False when the frame was not written (limit reached, saving ended, an error).
    bool save(const mtl::Texture& frame) { return save(frame, mSaved + 1); }
    // The same, under the given number's name ("frame_0099.png").
    bool save(const mtl::Texture& frame, uint32_t number);
    uint32_t framesSaved() const { return mSaved; }
    std::string pathOf(uint32_t number) const;

    // Whether a frame could not be saved, and why ("" while none failed).
    bool failed() const { return mFailed; }
    const std::string& failure() const { return mFailure; }
    // One line for the end of the run: how many frames were saved and where,
    // and the failure when there was one.
    std::string summary() const;
    // The program's exit status after a run that ended with `runStatus`:
    // non-zero when the run failed or a frame could not be saved.
    int exitStatus(int runStatus) const { return runStatus != 0 ? runStatus : (mFailed ? 1 : 0); }

private:
    static mtl::Image opaque(mtl::Image image);
    bool fail(uint32_t number, const std::string& path, std::string reason);

    std::string mFolder;
    uint32_t mLimit;
    uint32_t mSaved = 0;
    bool mFailed = false;
    std::string mFailure;
};
}  // namespace qor
