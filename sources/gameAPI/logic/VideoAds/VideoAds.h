#pragma once

#include <cstdint>

namespace gs_protocol
{
class KeyValues;
}

namespace gameAPI
{
// The watched-video record: the file "video_ads" (documents storage, a
// binary property list with "video_id" and "timestamp") that remembers the
// last forced video until the server heard of it with an own-base request.
// Holds no data of its own; the star base keeps one for the scripts.
class VideoAds
{
public:
    static constexpr const char* kFileName = "video_ads";
    // Ids longer than this are cut when the record is read back.
    static constexpr uint32_t kMaxVideoIdLength = 255;

    // Writes the record (not for a null or empty id), then shows the forced
    // debriefing video; true when a video started.
    static bool show(const char* videoId);
    static void onVideoFinished();
    static void removeLastVideo();
    // Adds the record's id, with the 4-byte value 1, once the record is older
    // than "min_watch_video_time"; the record stays on disk.
    static void addLastVideoToRequest(gs_protocol::KeyValues& keys);
};
}  // namespace gameAPI
