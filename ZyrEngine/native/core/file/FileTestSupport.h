#pragma once

// A run of the engine whose storage roots lie in a fresh temporary folder,
// and zip fixtures written with libzip.

#include "app/App.h"
#include "core/ClockSource.h"
#include "common/localization/Localization.h"
#include "core/Memory.h"
#include "core/file/File.h"
#include "testing/EngineTestParams.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zyr_test
{
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

class FileFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        mRoot = std::filesystem::temp_directory_path() /
                ("zyr_file_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(mRoot);
        app::InitParams params = zyr_test::engineTestParams();
        zyr_test::useStorageRoots(params, mRoot);
        app::init(params);
        mLog.clear();
    }

    void TearDown() override
    {
        if (app::getInitCount() != 0)
            app::shutdown();
        std::filesystem::remove_all(mRoot);
    }

    // Makes a language current for path rules alone: no string tables are read.
    static void useLanguage(int32_t language)
    {
        localization::setLanguageSupported(language, true);
        localization::setLanguage(language, false);
    }

    std::string host(const std::string& root, const std::string& path) const { return (mRoot / root / path).string(); }

    void writeHost(const std::string& root, const std::string& path, const std::string& content) const
    {
        const std::filesystem::path at = mRoot / root / path;
        std::filesystem::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << content;
    }

    // An archive of the entries in order; a name ending in "/" is a folder.
    void makeZip(const std::string& root, const std::string& path, const ZipEntries& entries, bool stored = false) const
    {
        const std::filesystem::path at = mRoot / root / path;
        std::filesystem::create_directories(at.parent_path());
        int error = 0;
        zip_t* archive = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, content] : entries)
        {
            if (!name.empty() && name.back() == '/')
            {
                ASSERT_GE(zip_dir_add(archive, name.c_str(), 0), 0);
                continue;
            }
            // libzip does not free an empty buffer, so none is given for it.
            void* copy = content.empty() ? nullptr : malloc(content.size());
            if (copy)
                memcpy(copy, content.data(), content.size());
            zip_source_t* source = zip_source_buffer(archive, copy, content.size(), copy ? 1 : 0);
            const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
            ASSERT_GE(index, 0);
            if (stored)
                zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    }

    // The entries of an archive file as they are on disk.
    ZipEntries readZipFile(const std::string& root, const std::string& path) const
    {
        ZipEntries entries;
        int error = 0;
        zip_t* archive = zip_open((mRoot / root / path).c_str(), ZIP_RDONLY, &error);
        if (!archive)
            return entries;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        {
            zip_stat_t info;
            zip_stat_index(archive, zip_uint64_t(i), 0, &info);
            std::string content(info.size, '\0');
            zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
            if (info.size)
                zip_fread(entry, content.data(), info.size);
            zip_fclose(entry);
            entries.emplace_back(info.name, content);
        }
        zip_discard(archive);
        return entries;
    }

    // readData as text, or "<null>".
    static std::string readText(file::StorageType storage, const char* path, file::Archive* archive = nullptr)
    {
        uint32_t size = 0;
        uint8_t* data = file::readData(storage, path, &size, archive);
        if (!data)
            return "<null>";
        std::string text(reinterpret_cast<char*>(data), size);
        zyr_free(data);
        return text;
    }

    std::filesystem::path mRoot;
    zyr_time::VirtualClock mClock;
    zyr_time::ScopedClockSource mScopedClock{mClock};
    LogCapture mLog;
};

// The names beside a file that start with its name and ".tmp": what a
// whole-file write leaves while it runs ("<name>.tmp-<pid>-<n>"), or what
// writes of earlier versions left ("<name>.tmp"). A write that ended leaves
// none.
inline std::vector<std::string> temporariesBeside(const std::filesystem::path& target)
{
    std::vector<std::string> found;
    std::error_code error;
    const std::string start = target.filename().string() + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0)
            found.push_back(name);
    }
    return found;
}

inline std::vector<std::string> temporariesBeside(file::StorageType storage, const char* path)
{
    file::Path full;
    return file::getFullPath(storage, path, full) ? temporariesBeside(std::filesystem::path(full.c_str()))
                                                  : std::vector<std::string>{};
}
}  // namespace zyr_test
