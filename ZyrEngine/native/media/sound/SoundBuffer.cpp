#include "media/sound/SoundBuffer.h"

#include "media/sound/SoundLoader.h"

#include <cstring>

SoundBuffer::SoundBuffer(const char* name, SoundLoader* loader)
{
    if (name)
        mName.set(name, uint32_t(strnlen(name, 63)));
    if (loader && loader->isStreaming())
    {
        mLoader = loader;
        mLoader->addRef();
    }
}

SoundBuffer::~SoundBuffer()
{
    if (mLoader)
        mLoader->release();
    mLoader = nullptr;
}

bool SoundBuffer::isEndOfStream() const
{
    return mLoader && mLoader->isEnd();
}

void SoundBuffer::rewind()
{
    if (mLoader)
        mLoader->rewind();
}
