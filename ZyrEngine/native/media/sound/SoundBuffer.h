#pragma once

#include "common/FlagSet.h"
#include "common/RefCount.h"
#include "common/SimpleString.h"

class SoundLoader;

// Decoded sound data under a name, the key of the sound manager's cache.
// Static (the whole sound at once, shared by any number of sources) or
// streaming (refilled from the loader it keeps; one source only).
class SoundBuffer : public RefCount, public FlagSet<unsigned char, unsigned char>
{
public:
    enum Flags : unsigned char
    {
        fPreloaded = 0x01,  // kept by the manager even when no source uses it
    };

    virtual float getDuration() const { return 0.0f; }  // seconds
    ~SoundBuffer() override;

    const char* getName() const { return mName.c_str(); }
    // The loader of a streaming buffer, null for a static one.
    SoundLoader* getLoader() const { return mLoader; }
    bool isStreaming() const { return mLoader != nullptr; }
    bool isEndOfStream() const;
    void rewind();

protected:
    // Keeps the loader, with one more reference, only when it streams.
    SoundBuffer(const char* name, SoundLoader* loader);

    SoundLoader* mLoader = nullptr;
    SimpleString<64> mName;
};
