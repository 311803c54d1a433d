#include "media/sound/OpenAL/SoundSourceOpenAL.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "media/sound/OpenAL/SoundBufferOpenAL.h"
#include "media/sound/OpenAL/SoundManagerOpenAL.h"

SoundSourceOpenAL::SoundSourceOpenAL(SoundBufferOpenAL* buffer) : SoundSource(buffer)
{
    alGenSources(1, &mSource);
    if (buffer && buffer->isStreaming())
    {
        mQueued = 0;
    }
    else if (buffer)
    {
        const uint8_t last = buffer->getLastFilledBuffer();
        if (ZYR_CHECK(last < 2))
            alSourcei(mSource, AL_BUFFER, ALint(buffer->getALBuffer(last)));
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        ZYR_LOG_ERROR("Error 0x%x while creating source with buffer with name '%s'\n", error,
                      buffer ? buffer->getName() : "");
}

SoundSourceOpenAL::~SoundSourceOpenAL()
{
    if (mSource)
        alDeleteSources(1, &mSource);
    mSource = 0;
    ZYR_AL_CHECK();
}

void SoundSourceOpenAL::destroy()
{
    delete this;
    ZYR_AL_CHECK();
}

SoundBufferOpenAL* SoundSourceOpenAL::streamingBuffer() const
{
    return mQueued >= 0 ? static_cast<SoundBufferOpenAL*>(mBuffer) : nullptr;
}

ALint SoundSourceOpenAL::readSourceState() const
{
    ALint state = AL_INITIAL;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    return state;
}

bool SoundSourceOpenAL::setLooping(bool on)
{
    SoundSource::setLooping(on);
    if (mQueued < 0)
        alSourcei(mSource, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
    return ZYR_AL_CHECK();
}

bool SoundSourceOpenAL::setVolume(float gain)
{
    SoundSource::setVolume(gain);
    alSourcef(mSource, AL_GAIN, mGain);
    return ZYR_AL_CHECK();
}

bool SoundSourceOpenAL::setSpeed(float speed)
{
    SoundSource::setSpeed(speed);
    alSourcef(mSource, AL_PITCH, mSpeed);
    return ZYR_AL_CHECK();
}

void SoundSourceOpenAL::unqueueAll()
{
    // Buffers still queued on a stopped source count as processed.
    while (mQueued > 0)
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(mSource, 1, &name);
        --mQueued;
    }
    mQueued = 0;
}

bool SoundSourceOpenAL::fillAndQueueNext()
{
    SoundBufferOpenAL* buffer = streamingBuffer();
    if (!buffer || !buffer->fill(-1))
        return false;
    const ALuint name = buffer->getALBuffer(buffer->getLastFilledBuffer());
    alSourceQueueBuffers(mSource, 1, &name);
    ++mQueued;
    return true;
}

bool SoundSourceOpenAL::setState(int32_t state)
{
    if (state == mState)
    {
        ZYR_AL_CHECK();
        return true;
    }
    SoundBufferOpenAL* stream = streamingBuffer();
    switch (state)
    {
    case ssStopped:
        alSourceStop(mSource);
        if (stream)
            unqueueAll();
        break;
    case ssPlaying:
        if (stream && mQueued == 0)
        {
            stream->rewind();
            for (int i = 0; i < 2; ++i)
                fillAndQueueNext();
        }
        alSourcePlay(mSource);
        break;
    case ssPaused:
        alSourcePause(mSource);
        break;
    case ssFinished:
        if (stream)
        {
            // Only processed buffers can be unqueued; a stream that ran dry
            // has processed them all, a stop makes sure of it otherwise.
            alSourceStop(mSource);
            unqueueAll();
        }
        break;
    default:
        ZYR_AL_CHECK();
        return false;
    }
    SoundSource::setState(state);
    ZYR_AL_CHECK();
    return true;
}

bool SoundSourceOpenAL::update()
{
    if (mState == ssPlaying)
    {
        SoundBufferOpenAL* stream = streamingBuffer();
        if (!stream)
        {
            if (readSourceState() == AL_STOPPED)
                setState(ssFinished);
        }
        else
        {
            updateStream(stream);
        }
    }
    return SoundSource::update();
}

void SoundSourceOpenAL::updateStream(SoundBufferOpenAL* stream)
{
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    if (processed <= 0)
        return;
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(mSource, 1, &name);
        --mQueued;
        if (stream->isEndOfStream() && isLooping())
            stream->rewind();
        if (!stream->isEndOfStream() && stream->fill(name))
        {
            alSourceQueueBuffers(mSource, 1, &name);
            ++mQueued;
        }
    }
    if (mQueued <= 0)
    {
        mQueued = 0;
        setState(ssFinished);
        return;
    }
    if (!stream->isEndOfStream() && mQueued < 2)
    {
        fillAndQueueNext();
        if (mQueued == 0)
            fillAndQueueNext();
    }
    // The source ran dry before the refill: start it again.
    if (mQueued > 0 && mState == ssPlaying && readSourceState() == AL_STOPPED)
        alSourcePlay(mSource);
    ZYR_AL_CHECK();
}
