#pragma once

#include "media/sound/SoundSource.h"

#include <AL/al.h>

class SoundBufferOpenAL;

// A source on OpenAL. On a static buffer OpenAL plays (and loops) the one
// buffer; on a streaming buffer the source queues the buffer's two OpenAL
// buffers and refills each as it is processed, looping by rewinding the loader.
class SoundSourceOpenAL : public SoundSource
{
public:
    explicit SoundSourceOpenAL(SoundBufferOpenAL* buffer);
    ~SoundSourceOpenAL() override;
    void destroy() override;

    bool setLooping(bool on) override;
    bool setVolume(float gain) override;
    bool setSpeed(float speed) override;
    bool update() override;
    bool setState(int32_t state) override;

    ALuint getALSource() const { return mSource; }
    // -1 on a static buffer, else the OpenAL buffers queued now (0 to 2).
    int32_t getNumQueued() const { return mQueued; }

private:
    SoundBufferOpenAL* streamingBuffer() const;
    ALint readSourceState() const;
    void unqueueAll();
    // One next-buffer fill; queued and counted on success.
    bool fillAndQueueNext();
    // Refills processed buffers, rewinds a looping stream, ends a drained one.
    void updateStream(SoundBufferOpenAL* stream);

    ALuint mSource = 0;
    int32_t mQueued = -1;
};
