#pragma once
// GPU capture: the passes and draws of some frames, recorded with every
// byte they read, written to a file and played again on a device of its
// own. A captured frame is a fixed scene: it draws the same pixels whatever
// the program that made it has become since.
//
// A texture is recorded with its descriptor when a captured pass or draw
// first names it, and with its texels when they come from before the
// capture (a sampled texture, a target loaded rather than cleared). A draw
// keeps its own copy of what it reads of each bound buffer: its vertices of
// buffer 0, and up to kCapturedBufferBytes from the offset of the others.
// With ZYR_GPU_CAPTURE=N:FILE in the environment, the frame state records
// its Nth frame (counted from 1) into FILE.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metal/CommandBuffer.h"
#include "metal/Device.h"

namespace mtl
{

constexpr size_t kCapturedBufferBytes = 256;

namespace capture
{
// Starts recording what is encoded from now on; a recording already going
// on starts again.
void begin();
bool recording();
// Stops, and writes the recording whole (or nothing, with a validation
// report) to the file; false when nothing was recorded or it could not be
// written.
bool end(const std::string& path);
}  // namespace capture

// A capture read back: its textures made on the device, ready to play.
class CaptureReplay
{
public:
    // Null, after one validation report naming `source`, for anything that
    // is not a whole capture this build can play: the file is outside input.
    static std::unique_ptr<CaptureReplay> parse(const DeviceRef& device, const uint8_t* bytes, size_t size,
                                                const std::string& source);
    static std::unique_ptr<CaptureReplay> load(const DeviceRef& device, const std::string& path);
    ~CaptureReplay();

    // Encodes and commits every recorded pass, in order: the textures end
    // as the captured frame left them.
    void play(CommandQueue& queue);

    // The first pass's colour target: the frame's screen in most captures.
    const TextureRef& firstTarget() const;
    // The colour target of the last pass (the screen of a frame that draws
    // elsewhere first).
    const TextureRef& lastTarget() const;
    uint32_t passCount() const;
    uint32_t drawCount() const;
    uint32_t triangleCount() const;

    struct Recording;

private:
    explicit CaptureReplay(std::unique_ptr<Recording> recording);
    std::unique_ptr<Recording> mRecording;
};

namespace detail
{
// The hooks of the encoders: each records only while a capture is going on.
void capturePass(const RenderPassDescriptor& pass);
void captureDraw(const RenderCommandEncoder::State& state, PrimitiveType type, const uint32_t* indices, uint32_t first,
                 uint32_t count);
// The frame state's start of frame: begins or ends the environment's capture.
void captureFrameStarted();
void captureFrameCommitted();
}  // namespace detail

}  // namespace mtl
