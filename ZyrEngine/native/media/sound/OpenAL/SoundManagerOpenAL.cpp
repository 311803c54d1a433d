#include "media/sound/OpenAL/SoundManagerOpenAL.h"

#include "app/App.h"
#include "core/Log.h"
#include "media/sound/OpenAL/SoundBufferOpenAL.h"
#include "media/sound/OpenAL/SoundSourceOpenAL.h"
#include "media/sound/SoundLoader.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// This platform has no audio session to set a category on or activate; the
// device and context are the whole of the sound output.

namespace
{
// The clocked output: OpenAL Soft's loopback device, which mixes only when
// renderClocked asks, so that sources play on the run's clock rather than
// the mixer thread's real time. Main thread only.
constexpr ALCint kClockedFrequency = 22050;
std::atomic<bool> gClocked{false};
ALCdevice* gClockedDevice = nullptr;
LPALCRENDERSAMPLESSOFT gRenderSamples = nullptr;
double gClockedOwed = 0;  // sample frames asked for and not yet mixed, below one

ALCdevice* openClockedDevice()
{
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render)
    {
        ZYR_LOG_ERROR("Couldn't open OpenAL's loopback device: the library has no ALC_SOFT_loopback\n");
        return nullptr;
    }
    ALCdevice* device = open(nullptr);
    if (device)
        gRenderSamples = render;
    return device;
}
}  // namespace

void SoundManagerOpenAL::setClockedOutput(bool on)
{
    gClocked = on;
}

void SoundManagerOpenAL::renderClocked(double seconds)
{
    if (!gClockedDevice || !gRenderSamples || !(seconds > 0))
        return;
    gClockedOwed += seconds * kClockedFrequency;
    const double whole = std::floor(gClockedOwed);
    gClockedOwed -= whole;
    static std::vector<int16_t> scratch;
    // In slices of at most a second: the mix goes nowhere.
    for (double left = whole; left > 0;)
    {
        const auto frames = ALCsizei(std::min<double>(left, kClockedFrequency));
        scratch.resize(size_t(frames) * 2);
        gRenderSamples(gClockedDevice, scratch.data(), frames);
        left -= frames;
    }
}

SoundManagerOpenAL::~SoundManagerOpenAL()
{
    if (mContext)
        alcDestroyContext(mContext);
    mContext = nullptr;
    if (mDevice == gClockedDevice)
    {
        gClockedDevice = nullptr;
        gClockedOwed = 0;
    }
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
        const bool clocked = gClocked.load();
        mDevice = clocked ? openClockedDevice() : alcOpenDevice(nullptr);
        if (clocked && mDevice)
            gClockedDevice = mDevice;
        if (!mDevice)
        {
            const ALCenum error = alcGetError(nullptr);
            ZYR_LOG_ERROR("Couldn't open OpenAL device! Error is '%d'('0x%x')\n", error, error);
            return false;
        }
    }
    if (!mContext)
    {
        // A loopback device mixes in the format its context asks for.
        const ALCint clockedFormat[] = {ALC_FORMAT_CHANNELS_SOFT,
                                        ALC_STEREO_SOFT,
                                        ALC_FORMAT_TYPE_SOFT,
                                        ALC_SHORT_SOFT,
                                        ALC_FREQUENCY,
                                        kClockedFrequency,
                                        0};
        mContext = alcCreateContext(mDevice, mDevice == gClockedDevice ? clockedFormat : nullptr);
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
