#pragma once

// Background music: one streamed track at a time, a cross-fade when the track
// changes, a music volume, a pause switch, and event 72 when a track that does
// not loop ends by itself. Playlists are the game's; this module only plays
// what it is told. Every function but stop holds the module's lock.
class SoundSource;

namespace music
{
// A silenced music keeps its streams this long (seconds of active, unpaused
// time) before releasing them.
constexpr float kReleaseDelay = 5.0f;

void init();
void shutdown();

// Plays "<directory>/<name>" (the name alone for an empty directory), fading
// the current track out and this one in over `fadeTime` seconds; 0 or less
// switches at once. False for invalid arguments or a track that cannot start.
bool play(const char* name, const char* directory, bool loop, float fadeTime);
bool isPaused();
void setPaused(bool paused);
float getVolume();
// Volume 0 releases the streams after kReleaseDelay; raising it from 0 again
// restarts the current track.
void setVolume(float volume);
// Volume 0 and both streams released at once; the tracks keep their names.
void stop();

// Diagnostics: a copy of the current track's record, or of the one fading in.
struct TrackInfo
{
    SoundSource* source;  // null when no sound object exists
    const char* name;     // valid until the next call into the module
    bool loop;
    float fade;
};
TrackInfo _getTrack(bool next);
}  // namespace music
