/*
 * Remembers on disk the last forced video that was asked for and adds its id to a later request.
 * show() writes the record before asking for the video; addLastVideoToRequest() only reads it, so
 * the same id can be added again until removeLastVideo() deletes the file. All state lives in that
 * file, and its age is measured in server time.
 */
#include "gameAPI/logic/VideoAds/VideoAds.h"

#include "ads/video_ads.h"
#include "common/SimpleString.h"
#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

namespace gameAPI
{
namespace
{
uint32_t minWatchSeconds()
{
    // A negative index means there is no "ad" config; the wait is then the same 15 s as for a
    // missing key.
    const int32_t index = config::getIndexByName("ad");
    return game_tools::parseConfigTimeStr(index >= 0 ? config::getString(uint32_t(index), "min_watch_video_time", "15s")
                                                     : "15s");
}

// The record is written whole or not at all.
void saveRecord(const char* videoId)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(root, "video_id", videoId);
    plist::addInt(root, "timestamp", int32_t(game_tools::getServerTimeCurrent()));
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    if (!bytes || !file::writeDataWhole(file::stDocuments, VideoAds::kFileName, bytes, length, true))
        ZYR_LOG_WARNING("The watched-video record '%s' could not be written\n", VideoAds::kFileName);
    zyr_free(bytes);
    plist::destroyElement(root);
}
}  // namespace

bool VideoAds::show(const char* videoId)
{
    // A missing id costs only the record: the video is requested either way, and its result alone
    // is returned.
    if (ZYR_CHECK_TEXT(videoId && *videoId, "videoId && *videoId"))
        saveRecord(videoId);
    return video_ads::showForceDebriefingVideo();
}

void VideoAds::onVideoFinished()
{
    removeLastVideo();
}

void VideoAds::removeLastVideo()
{
    if (file::isExists(file::stDocuments, kFileName))
        file::remove(file::stDocuments, kFileName);
}

void VideoAds::addLastVideoToRequest(gs_protocol::KeyValues& keys)
{
    plist::Element* root = tools::loadPlistFromFile(kFileName, file::stDocuments);
    if (!root)
        return;
    SimpleString<kMaxVideoIdLength + 1> id;
    // Copied into a local buffer, because the tree is destroyed before the id is used.
    id = plist::getString(plist::getElem(plist::Elem(root), "video_id"), "");
    const int64_t timestamp = plist::getInt(plist::getElem(plist::Elem(root), "timestamp"), 0);
    plist::destroyElement(root);
    // Strictly older: with a 15 s wait, a record stamped 1000 is first added at 1016.
    if (id.empty() || game_tools::getServerTimeCurrent() <= timestamp + int64_t(minWatchSeconds()))
        return;
    // The value is the 32-bit integer 1, little-endian.
    const uint8_t one[4] = {1, 0, 0, 0};
    gs_protocol::addKeyValueBytes(keys, id.c_str(), one, sizeof(one));
}
}  // namespace gameAPI
