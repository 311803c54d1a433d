#pragma once

#include "common/SimpleArray.h"
#include "core/Event.h"
#include "core/Vary.h"

struct CriticalSection;
class SoundBuffer;
class SoundLoader;
class SoundSource;

// The engine's one sound object: owns the audio device, the live sources and
// the name-sorted cache of buffers. A member of update queue 0 (the sources'
// frame step and the buffer purge) and a listener of events 1 and 2 (sound
// runs only while the application is active).
class SoundManager : public Vary, public event::Listener
{
public:
    static constexpr uint32_t kMaxSources = 32;
    static constexpr uint32_t kMaxBuffers = 128;
    // A buffer nobody uses lives at most this long after its last source.
    static constexpr float kPurgePeriod = 10.0f;

    // Module start (api 0 = OpenAL) and stop.
    static bool init(int32_t api);
    static void shutdown();
    static SoundManager* get();
    static bool isReady();

    ~SoundManager() override;

    bool update(float dt) override;
    virtual int32_t getApi() const = 0;
    virtual bool start();
    virtual bool isDeviceReady() const = 0;
    void onEvent(unsigned char id, void* data) override;

    // A source with one reference for the caller, or null.
    SoundSource* createSource(const char* name, const char* directory, bool autoplay, bool streaming);
    // The caller keeps its own loader reference.
    bool preloadBuffer(const char* name, SoundLoader* loader);
    void removeBuffer(const char* name);
    // Called by a source's destructor.
    void removeSource(SoundSource* source);
    void purgeBuffers(bool force);

    bool isActive() const { return mActive; }
    uint32_t getNumSources() const { return mSources.size(); }
    uint32_t getNumBuffers() const { return mBuffers.size(); }
    // The cached buffer of that name, or null.
    SoundBuffer* findBuffer(const char* name) const;
    float getPurgeCountdown() const { return mPurgeCountdown; }

protected:
    SoundManager();

    virtual SoundSource* newSource(SoundBuffer* buffer) = 0;
    virtual SoundBuffer* newBuffer(const char* name, SoundLoader* loader) = 0;
    virtual void setActive(bool on);

    SoundBuffer* createBufferImpl(const char* name, SoundLoader* loader, bool preload);
    // Index of the first buffer whose name is not below `name`.
    uint32_t lowerBound(const char* name) const;

    CriticalSection* mLock = nullptr;  // recursive: guards every field below
    bool mActive = false;
    SimpleArray<SoundSource*, kMaxSources> mSources;  // no references held
    SimpleArray<SoundBuffer*, kMaxBuffers> mBuffers;  // one reference each, sorted by name
    float mPurgeCountdown = 0.0f;                     // seconds
};
