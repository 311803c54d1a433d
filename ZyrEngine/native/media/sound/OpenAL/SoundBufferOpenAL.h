#pragma once

#include "media/sound/SoundBuffer.h"

#include <AL/al.h>

// A buffer on OpenAL: one OpenAL buffer filled at once for a static sound,
// or two refilled in turn from the streaming loader.
class SoundBufferOpenAL : public SoundBuffer
{
public:
    // The loader must carry no error.
    SoundBufferOpenAL(const char* name, SoundLoader* loader);
    ~SoundBufferOpenAL() override;
    void destroy() override;

    // 0 for a streaming buffer.
    float getDuration() const override;

    // Uploads the loader's next chunk into `bufferName`, or with -1 into the
    // buffer after the one filled last. False without a loader or a chunk.
    bool fill(int64_t bufferName);
    bool fillBuffer(ALuint bufferName, SoundLoader* loader);

    ALuint getALBuffer(uint32_t index) const { return index < mNumBuffers ? mBuffers[index] : 0; }
    uint8_t getNumALBuffers() const { return mNumBuffers; }
    uint8_t getLastFilledBuffer() const { return mLastFilledBuffer; }

private:
    ALuint mBuffers[2] = {0, 0};
    uint8_t mNumBuffers = 0;        // 1 static, 2 streaming
    uint8_t mLastFilledBuffer = 0;  // index into mBuffers
};
