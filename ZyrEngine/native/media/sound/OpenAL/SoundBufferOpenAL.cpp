#include "media/sound/OpenAL/SoundBufferOpenAL.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "media/sound/OpenAL/SoundManagerOpenAL.h"
#include "media/sound/SoundLoader.h"

#define ARR_SZ(a) (sizeof(a) / sizeof((a)[0]))

namespace
{
// Loader audio format index to OpenAL format; the last entry has none, so
// its upload fails and is reported.
const ALenum openALFormats[] = {AL_FORMAT_MONO8, AL_FORMAT_STEREO8, AL_FORMAT_MONO16, AL_FORMAT_STEREO16, 0};
}  // namespace

SoundBufferOpenAL::SoundBufferOpenAL(const char* name, SoundLoader* loader) : SoundBuffer(name, loader)
{
    if (!ZYR_CHECK(loader && loader->getError() == SoundLoader::eNoError))
        return;
    mNumBuffers = loader->isStreaming() ? 2 : 1;
    alGenBuffers(mNumBuffers, mBuffers);
    ZYR_AL_CHECK();
    if (!loader->isStreaming())
        fillBuffer(mBuffers[0], loader);
}

SoundBufferOpenAL::~SoundBufferOpenAL()
{
    if (mNumBuffers)
        alDeleteBuffers(mNumBuffers, mBuffers);
    ZYR_AL_CHECK();
}

void SoundBufferOpenAL::destroy()
{
    delete this;
    ZYR_AL_CHECK();
}

float SoundBufferOpenAL::getDuration() const
{
    if (isStreaming() || !mNumBuffers)
        return 0.0f;
    ALint size = 0, channels = 0, bits = 0, frequency = 0;
    alGetBufferi(mBuffers[0], AL_SIZE, &size);
    alGetBufferi(mBuffers[0], AL_CHANNELS, &channels);
    alGetBufferi(mBuffers[0], AL_BITS, &bits);
    alGetBufferi(mBuffers[0], AL_FREQUENCY, &frequency);
    ZYR_AL_CHECK();
    const int64_t frameBits = int64_t(channels) * bits;
    const int64_t frames = frameBits < 1 ? 0 : int64_t(size) * 8 / frameBits;
    return frequency > 0 ? float(double(frames) / double(frequency)) : 0.0f;
}

bool SoundBufferOpenAL::fill(int64_t bufferName)
{
    if (!mLoader || !mNumBuffers || !mLoader->nextChunk())
        return false;
    const ALuint name = bufferName == -1 ? mBuffers[(mLastFilledBuffer + 1) % mNumBuffers] : ALuint(bufferName);
    return fillBuffer(name, mLoader);
}

bool SoundBufferOpenAL::fillBuffer(ALuint bufferName, SoundLoader* loader)
{
    const uint32_t audioFormat = loader->getAudioFormat();
    if (!ZYR_CHECK(audioFormat < ARR_SZ(openALFormats)))
        return false;
    if (!loader->getChunkData() || loader->getChunkSize() == 0)
    {
        ZYR_LOG_ERROR("fail to fill buffer with name '%s', audio data is invalid!\n", getName());
        return false;
    }
    alBufferData(bufferName, openALFormats[audioFormat], loader->getChunkData(), ALsizei(loader->getChunkSize()),
                 ALsizei(loader->getFrequency()));
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        ZYR_LOG_ERROR("Error 0x%x while filling buffer with name '%s'\n", error, getName());
        return false;
    }
    for (uint8_t i = 0; i < mNumBuffers; ++i)
        if (mBuffers[i] == bufferName)
        {
            mLastFilledBuffer = i;
            return true;
        }
    ZYR_REPORT("!\"Unknown buffer!\"");
    return true;
}
