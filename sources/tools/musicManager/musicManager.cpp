/*
 * Decides which track the engine's player should play and remembers it. A track is playing either
 * by request, with its path in gCurrentTrack, or from the playlist, with its index in
 * gPlaylistPosition; starting one kind resets the other. Between init and shutdown the engine's
 * "music finished" event drives the playlist onwards.
 */
#include "tools/musicManager/musicManager.h"

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "math/Random.h"
#include "media/music/music.h"

#include <cstring>

namespace musicManager
{
namespace
{
constexpr float kCrossFadeSeconds = 0.5f;

// A full path such as "media/music/theme.wav", while the playlist holds bare names; trackPath
// turns one into the other for comparison.
SimpleString<256> gCurrentTrack;
SimpleArray<SimpleString<256>, kMaxPlaylist> gPlaylist;
int32_t gPlaylistPosition = -1;

SimpleString<256> trackPath(const char* track)
{
    SimpleString<256> path;
    path.format("%s/%s", kMusicFolder, track);
    return path;
}

void playNextFromPlaylist()
{
    const int32_t count = int32_t(gPlaylist.size());
    if (count == 0)
        return;
    int32_t index = math::randomInt(0, count - 1);
    // Avoids playing the same track twice in a row: with three tracks, position 2 and a draw of 2,
    // the index becomes (2 + 1) % 3 = 0.
    if (index == gPlaylistPosition && count > 1)
        index = (index + 1) % count;
    // Both marks are reset before the start, so a track that fails to play leaves nothing recorded
    // as playing.
    gCurrentTrack.clear();
    gPlaylistPosition = -1;
    const char* name = gPlaylist[uint32_t(index)].c_str();
    if (music::play(name, kMusicFolder, count == 1, 0.0f))
    {
        gPlaylistPosition = index;
        ZYR_LOG_INFO("music: playing '%s' from the playlist\n", trackPath(name).c_str());
    }
}

void onEvent(unsigned char id, void* data)
{
    if (id != EVENT_MUSIC_FINISHED || !data)
        return;
    const char* ended = static_cast<const char*>(data);
    const bool current = strcmp(ended, gCurrentTrack.c_str()) == 0;
    const bool playlistTrack = gPlaylistPosition >= 0 && uint32_t(gPlaylistPosition) < gPlaylist.size() &&
                               strcmp(ended, trackPath(gPlaylist[uint32_t(gPlaylistPosition)].c_str()).c_str()) == 0;
    // The name matters only while a playlist track plays; with no position set, any reported end
    // starts the playlist.
    if (current || gPlaylistPosition < 0 || playlistTrack)
        playNextFromPlaylist();
}
}  // namespace

void init()
{
    // The playlist itself is not cleared here, so its entries outlive a shutdown and a new init.
    gPlaylistPosition = -1;
    gCurrentTrack.clear();
    event::regCallback(EVENT_MUSIC_FINISHED, onEvent);
}

void shutdown()
{
    event::unregCallback(EVENT_MUSIC_FINISHED, onEvent);
}

void playTemp(const char* track, bool loop)
{
    if (!ZYR_CHECK_TEXT(track, "track"))
        return;
    const SimpleString<256> path = trackPath(track);
    // The loop flag is not compared: asking for the current track with another flag changes
    // nothing.
    if (path == gCurrentTrack)
        return;
    if (!music::play(track, kMusicFolder, loop, kCrossFadeSeconds))
        return;
    // Recorded only after a successful start, so a track that failed is tried again at the next
    // request.
    gCurrentTrack = path;
    gPlaylistPosition = -1;
    ZYR_LOG_INFO("music: playing '%s'%s\n", path.c_str(), loop ? " in a loop" : "");
}

const char* getCurrentTrack()
{
    return gCurrentTrack.c_str();
}

bool addToPlaylist(const char* track)
{
    if (!track || !*track || !gPlaylist.canAdd())
        return false;
    gPlaylist.pushBack(SimpleString<256>(track));
    return true;
}

void clearPlaylist()
{
    gPlaylist.clear();
    // The music is not stopped; the position would otherwise point into an empty list.
    gPlaylistPosition = -1;
}

uint32_t getPlaylistSize()
{
    return gPlaylist.size();
}

int32_t getPlaylistPosition()
{
    return gPlaylistPosition;
}

float getVolume()
{
    return music::getVolume();
}

void mute()
{
    music::stop();
}

void unmute()
{
    const plist::Elem root = config::getNum() > 0 ? plist::Elem(config::getConfig(0)) : plist::Elem();
    const plist::Elem value = plist::getElemByPath(root, "game.musicVolume");
    const uint32_t type = plist::getType(value);
    const bool number = type == plist::tInt || type == plist::tFloat;
    // The percent is read as a whole number, so 70.9 gives 70 and a volume of 0.7; a value of any
    // other type gives 1.0.
    music::setVolume(number ? float(plist::getInt(value, 100)) * 0.01f : 1.0f);
}
}  // namespace musicManager
