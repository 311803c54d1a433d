#pragma once

#include "GameServer.h"

#include <string>
#include <vector>

// The server's file area: what a real server hosts beside its API for plain
// downloads, under "files/". Data sets as property lists (binary and XML),
// pictures, a zip holding one compressed texture, a zip whose payload no
// longer matches its CRC, and files answered with 404 or a dropped
// connection.
namespace gameserver
{
inline constexpr const char* kFileAreaFolder = "files/";

struct FileAreaFile
{
    std::string path;  // below the server's root, "files/..."
    FileReply reply;
};

// Every file of the area, built in memory once.
const std::vector<FileAreaFile>& fileArea();
// One file of the area by its path; an empty 404 reply when there is none.
const FileReply& fileAreaFile(const std::string& path);
// Serves every file of the area.
void installFileArea(GameServer& server);

// Sizes of the zip's picture: its texture is padded to 8 x 8.
inline constexpr int kOfferPictureWidth = 6;
inline constexpr int kOfferPictureHeight = 5;
}  // namespace gameserver
