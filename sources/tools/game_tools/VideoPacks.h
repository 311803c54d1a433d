#pragma once

// The offers' video packs. The game ships without a video-pack player, so
// the service keeps nothing: a fetch and a release do nothing, no pack is
// ever ready, and nothing announces a pack (events 145 and 146 never come
// from here).
namespace video_packs
{
void fetchVideoPack(const char* packName, const char* url, const char* folder);
void releaseVideoPacks(const char* folder);
bool isVideoPackReady(const char* packName);
}  // namespace video_packs
