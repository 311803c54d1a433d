#include "media/sound/OpenAL/SoundManagerOpenAL.h"

#include "app/App.h"
#include "core/Log.h"
#include "media/sound/OpenAL/SoundBufferOpenAL.h"
#include "media/sound/OpenAL/SoundSourceOpenAL.h"
#include "media/sound/SoundLoader.h"

#include <AL/al.h>
#include <AL/alc.h>

// This platform has no audio session to set a category on or activate; the
// device and context are the whole of the sound output.

SoundManagerOpenAL::~SoundManagerOpenAL()
{
    if (mContext)
        alcDestroyContext(mContext);
    mContext = nullptr;
    if (mDevice && !alcCloseDevice(mDevice))
    {
        const ALCenum error = alcGetError(mDevice);
        ZYR_LOG_ERROR("Fail to close OpenAL device! Error is '%d'('0x%x')\n", error, error);
    }
    mDevice = nullptr;
}

bool SoundManagerOpenAL::checkError(const char* file, int32_t line)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR && app::isActive())
    {
        ZYR_LOG_ERROR("Error has occurred: 0x%x, file: '%s' at line '%d'\n", error, file, line);
        return false;
    }
    return true;
}

bool SoundManagerOpenAL::initImpl()
{
    if (!mDevice)
    {
        mDevice = alcOpenDevice(nullptr);
        if (!mDevice)
        {
            const ALCenum error = alcGetError(nullptr);
            ZYR_LOG_ERROR("Couldn't open OpenAL device! Error is '%d'('0x%x')\n", error, error);
            return false;
        }
    }
    if (!mContext)
    {
        mContext = alcCreateContext(mDevice, nullptr);
        if (!mContext)
        {
            const ALCenum error = alcGetError(mDevice);
            ZYR_LOG_ERROR("Couldn't create OpenAL context! Error is '%d'('0x%x')\n", error, error);
            return false;
        }
    }
    if (!alcMakeContextCurrent(mContext))
    {
        const ALCenum error = alcGetError(mDevice);
        ZYR_LOG_ERROR("Couldn't make OpenAL context current! Error is '%d'('0x%x')\n", error, error);
        return false;
    }
    ZYR_AL_CHECK();
    return true;
}

bool SoundManagerOpenAL::start()
{
    if (!initImpl())
        mRetry = true;
    return SoundManager::start();
}

void SoundManagerOpenAL::setActive(bool on)
{
    if (!mDevice)
    {
        if (on && mRetry)
        {
            mRetry = false;
            initImpl();
            return;
        }
        ZYR_LOG_ERROR("Fail to activate Sound Manager, OpenAL Device not exists!\n");
        return;
    }
    if (on)
    {
        alcMakeContextCurrent(mContext);
        alcProcessContext(mContext);
        SoundManager::setActive(true);
    }
    else
    {
        SoundManager::setActive(false);
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(mContext);
    }
    ZYR_AL_CHECK();
}

SoundSource* SoundManagerOpenAL::newSource(SoundBuffer* buffer)
{
    SoundSource* source = new SoundSourceOpenAL(static_cast<SoundBufferOpenAL*>(buffer));
    ZYR_AL_CHECK();
    return source;
}

SoundBuffer* SoundManagerOpenAL::newBuffer(const char* name, SoundLoader* loader)
{
    SoundBuffer* buffer = new SoundBufferOpenAL(name, loader);
    ZYR_AL_CHECK();
    return buffer;
}
