#pragma once

#include <cstdint>

// The game's layer over the engine's music player: a named track of the
// music folder ("media/music") starts once and keeps playing when asked for
// again; a playlist of up to four tracks follows when a track ends. The
// volume comes from the game config. The game root starts the manager before
// any page and stops it last; the current track survives session restarts.
// Main thread only.
namespace musicManager
{
constexpr const char* kMusicFolder = "media/music";
constexpr uint32_t kMaxPlaylist = 4;

void init();
void shutdown();

// Plays the track with a 0.5 s cross-fade unless it is the current one. A
// track that cannot start leaves the current one as it was.
void playTemp(const char* track, bool loop);
// The path of the track last started by playTemp; "" when none.
const char* getCurrentTrack();

// The tracks to continue with when one ends; false when the list is full or
// the name is missing.
bool addToPlaylist(const char* track);
void clearPlaylist();
uint32_t getPlaylistSize();
// The playlist track playing, -1 for none.
int32_t getPlaylistPosition();

float getVolume();
// Volume 0 and the music's sources stopped.
void mute();
// The volume of the game config's "game.musicVolume" (percent), 1.0 without it.
void unmute();
}  // namespace musicManager
