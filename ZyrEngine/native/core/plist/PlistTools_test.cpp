#include "core/file/FileTestSupport.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTestSupport.h"
#include "core/plist/PlistTools.h"

namespace
{
using plist_test::dump;

class PlistToolsTest : public zyr_test::FileFixture
{
protected:
    static plist::Element* tree()
    {
        plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
        plist::addInt(root, "version", 5);
        plist::addString(plist::addArray(root, "names"), nullptr, "first");
        return root;
    }
};

TEST_F(PlistToolsTest, SavedFilesLoadBackInBothForms)
{
    plist::Element* root = tree();
    ASSERT_TRUE(file::createDirectory(file::stDocuments, "saves"));
    for (bool binary : {true, false})
    {
        const char* path = binary ? "saves/tree.bin.plist" : "saves/tree.plist";
        ASSERT_TRUE(tools::savePlistToFile(path, file::stDocuments, root, binary)) << path;
        plist::Element* loaded = tools::loadPlistFromFile(path, file::stDocuments);
        EXPECT_EQ(dump(loaded), "{names=['first'],version=i5}") << path;
        plist::destroyElement(loaded);
    }
    EXPECT_EQ(readText(file::stDocuments, "saves/tree.bin.plist").substr(0, 8), "KVL7_PBH");
    plist::destroyElement(root);
}

TEST_F(PlistToolsTest, RefusedSavesAndLoads)
{
    plist::Element* root = tree();
    EXPECT_FALSE(tools::savePlistToFile("tree.plist", file::stData, root, true));
    EXPECT_FALSE(file::isExists(file::stData, "tree.plist"));
    mLog.clear();
    EXPECT_FALSE(tools::savePlistToFile("none.plist", file::stDocuments, nullptr, false));
    EXPECT_EQ(mLog.count("Couldn't prepare plist for save to none.plist\n"), 1);
    plist::destroyElement(root);

    writeHost("data", "notes.txt", "plain text, no property list");
    mLog.clear();
    EXPECT_EQ(tools::loadPlistFromFile("notes.txt", file::stData), nullptr);
    EXPECT_EQ(
        mLog.count("Property list 'notes.txt' in storage 'Data' is not loaded: bad header, not a property list\n"), 1);
    mLog.clear();
    EXPECT_EQ(tools::loadPlistFromFile("missing.plist", file::stData), nullptr);
    EXPECT_EQ(mLog.records().size(), 0u);  // a missing file is not an error
    writeHost("data", "config.plist", plist_test::xmlDoc("<dict><key>k</key><true/></dict>"));
    plist::Element* config = tools::loadPlistFromFile("config.plist", file::stData);
    EXPECT_EQ(dump(config), "{k=true}");
    plist::destroyElement(config);
}

TEST_F(PlistToolsTest, ADamagedFileGivesOneWarningThatNamesItAndSaysWhatWasWrong)
{
    zyr_test::AssertCapture asserts;
    const std::string xml = plist_test::xmlDoc("<dict><key>k</key><array><integer>1</integer></array></dict>");
    const struct
    {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {xml.substr(0, xml.size() / 2), "is not loaded: truncated"},
        {plist_test::xmlDoc("<dict><key>k</key><date>1</date></dict>"), "is not loaded: bad tag or type code"},
        {std::string("KVL7_PBH\0\0\0\0\x05\x02\0\0\0\x01", 18), "is not loaded: truncated"},
        {std::string("KVL7_PBH\0", 9), "is not loaded: bad header, not a property list"},
        {"<plist><integer>5</integer>", "is not loaded: truncated"},
        {"<plist><true/><rest/>", "is damaged (kept): no </plist> after the root"},
        {std::string(64, '\xAB'), "is not loaded: bad header, not a property list"},
    };
    for (const auto& c : cases)
    {
        writeHost("persistent", "cfg/x.plist", c.bytes);
        mLog.clear();
        plist::destroyElement(tools::loadPlistFromFile("cfg/x.plist", file::stPersistentStorage));
        EXPECT_EQ(mLog.count(std::string("Property list 'cfg/x.plist' in storage 'PersistentStorage' ") + c.expected),
                  1)
            << c.expected << "\n"
            << mLog.text();
        EXPECT_EQ(mLog.records().size(), 1u) << c.expected;
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(PlistToolsTest, CloneKeepsOrderAndUsesTheGivenAllocator)
{
    // Stored out of name order: a clone must not re-sort it.
    const std::string body = std::string("KVL7_PBH\0\0\0\0\x06", 13) + std::string("\x03\0\0\0", 4) + "\x01z\x04" +
                             std::string("\x02\0\0\0", 4) + "zz" +
                             std::string("\x01"
                                         "a\x00\x01",
                                         4) +
                             "\x01m\x06" + std::string("\0\0\0\0", 4);
    plist::Element* source = plist_test::loadExact(body);
    ASSERT_EQ(dump(source), "{z='zz',a=true,m={}}");

    plist::Allocator* allocator = new plist::Allocator(1024);
    plist::Element* copy = tools::cloneElement(source, "copy", allocator);
    EXPECT_EQ(dump(copy), "copy={z='zz',a=true,m={}}");
    for (plist::Element** child = plist::begin(copy); child != plist::end(copy); ++child)
        EXPECT_EQ((*child)->getAllocator(), allocator);
    EXPECT_TRUE(allocator->owns(plist::getString(plist::getElemByIndex(copy, 0), nullptr)));
    plist::destroyElement(source);

    plist::Elem numbers = plist::createElement(plist::tArray, nullptr, nullptr);
    plist::addInt(numbers, nullptr, -4);
    plist::addFloat(numbers, nullptr, 0.5f);
    auto* blob = static_cast<plist::Data*>(plist::createElement(plist::tData, nullptr, nullptr));
    blob->setData("\0raw", 4);
    static_cast<plist::Array*>(numbers.elem)->addValue(blob);
    plist::Element* numbersCopy = tools::cloneElement(numbers.elem, nullptr, nullptr);
    EXPECT_EQ(dump(numbersCopy), dump(numbers.elem));
    EXPECT_EQ(tools::cloneElement(nullptr, "x", allocator), nullptr);

    plist::destroyElement(numbersCopy);
    plist::clear(numbers);
    plist::destroyElement(copy);
    allocator->release();
}
}  // namespace
