#pragma once

// Storage roots in a fresh temporary folder for tests that run the engine on
// their own configs and string tables, and small property-list texts.

#include "app/App.h"
#include "common/config/Config.h"
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "testing/EngineTestParams.h"
#include "tools/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace zyr_test
{
inline std::string plistXml(const std::string& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + dictBody +
           "</dict>\n</plist>\n";
}

// A config whose integer "v" tells the copies apart.
inline std::string versionPlist(int32_t v)
{
    return plistXml("<key>v</key><integer>" + std::to_string(v) + "</integer>");
}

inline std::string md5Text(const std::string& bytes)
{
    SimpleString<33> hex;
    tools::md5Hex(bytes.data(), uint32_t(bytes.size()), hex);
    return hex.c_str();
}

// The bytes of a tree in the binary form.
inline std::string binaryForm(const plist::Element* root)
{
    uint32_t length = 0;
    uint8_t* bytes = plist::save(root, true, &length);
    std::string out(reinterpret_cast<char*>(bytes), length);
    zyr_free(bytes);
    return out;
}

// The integer "v" of a config's current version, -1 without one.
inline int32_t versionOf(uint32_t index)
{
    return config::getInt(index, "v", -1);
}

class StorageRoots
{
public:
    StorageRoots()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        mRoot = std::filesystem::temp_directory_path() /
                ("zyr_cfg_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(mRoot);
    }
    ~StorageRoots() { std::filesystem::remove_all(mRoot); }
    StorageRoots(const StorageRoots&) = delete;
    StorageRoots& operator=(const StorageRoots&) = delete;

    void apply(app::InitParams& params) const { useStorageRoots(params, mRoot); }

    void write(const std::string& root, const std::string& path, const std::string& content) const
    {
        const std::filesystem::path at = mRoot / root / path;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << content;
    }

    bool exists(const std::string& root, const std::string& path) const
    {
        return std::filesystem::exists(mRoot / root / path);
    }

    std::string read(const std::string& root, const std::string& path) const
    {
        std::ifstream in(mRoot / root / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path mRoot;
};
}  // namespace zyr_test
