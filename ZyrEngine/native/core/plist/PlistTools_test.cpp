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
    EXPECT_EQ(tools::loadPlistFromFile("notes.txt", file::stData), nullptr);
    EXPECT_EQ(tools::loadPlistFromFile("missing.plist", file::stData), nullptr);
    writeHost("data", "config.plist", plist_test::xmlDoc("<dict><key>k</key><true/></dict>"));
    plist::Element* config = tools::loadPlistFromFile("config.plist", file::stData);
    EXPECT_EQ(dump(config), "{k=true}");
    plist::destroyElement(config);
}

TEST_F(PlistToolsTest, CloneKeepsOrderAndUsesTheGivenAllocator)
{
    // Stored out of name order: a clone must not re-sort it.
    const std::string body = std::string("KVL7_PBH\0\0\0\0\x06", 13) + std::string("\x03\0\0\0", 4) + "\x01z\x04" +
                             std::string("\x02\0\0\0", 4) + "zz" + std::string("\x01" "a\x00\x01", 4) + "\x01m\x06" +
                             std::string("\0\0\0\0", 4);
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
