/*
 * Tests the element classes and their allocator directly, without the accessor layer for most of
 * the work. Trees are compared as short text dumps, while ownership is followed through reference
 * counts, bytes used and the number of heap blocks. Elements that a container accepts are freed
 * with it, and those it refuses have to be freed or reused by the test. An allocator made here
 * starts with the test's own reference, so releasing it early or late decides whether the elements
 * or the test let it go last.
 */
#include "core/plist/Plist.h"

#include "core/Memory.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using plist_test::dump;

plist::Element* make(plist::Type type, const char* name, plist::Allocator* allocator = nullptr)
{
    return plist::createElement(type, name, allocator);
}

// The cast holds because the type passed to make decides which class is created.
plist::Element* makeInt(const char* name, int32_t value, plist::Allocator* allocator = nullptr)
{
    auto* e = static_cast<plist::Int*>(make(plist::tInt, name, allocator));
    e->setValue(value);
    return e;
}

using plist_test::CountingAllocator;

TEST(PlistDict, KeepsChildrenSortedAndUniqueByName)
{
    plist::Allocator* allocator = new plist::Allocator(1024);
    auto* dict = static_cast<plist::Dict*>(make(plist::tDict, nullptr, allocator));
    // The order b, a, c covers an insert at the front and an append at the end. Each value is the
    // character code of the name, so a gives 97.
    for (const char* name : {"b", "a", "c"})
        ASSERT_TRUE(dict->addValue(makeInt(name, name[0], allocator)));
    EXPECT_EQ(dump(dict), "{a=i97,b=i98,c=i99}");
    // One reference for the test, one for the dictionary and one for each of its three children.
    EXPECT_EQ(allocator->getRefCount(), 5);

    // The new b raises the count to 6 and destroying the old one brings it back to 5.
    ASSERT_TRUE(dict->addValue(makeInt("b", 2, allocator)));
    EXPECT_EQ(dump(dict), "{a=i97,b=i2,c=i99}");
    EXPECT_EQ(allocator->getRefCount(), 5) << "the replaced child is destroyed";
    EXPECT_EQ(dump(dict->find("c")), "c=i99");
    // "bb" sorts between b and c, so the search narrows down to the gap between them and finds
    // nothing.
    EXPECT_EQ(dict->find("bb"), nullptr);
    EXPECT_EQ(dict->find(nullptr), nullptr);

    dict->remove("a");
    EXPECT_EQ(dump(dict), "{b=i2,c=i99}");
    plist::destroyElement(dict);
    allocator->release();
}

TEST(PlistDict, IndexedInsertsLogAndInsertByName)
{
    zyr_test::LogCapture log;
    auto* dict = static_cast<plist::Dict*>(make(plist::tDict, nullptr));
    for (const char* name : {"a", "b", "c"})
        dict->addValue(makeInt(name, 1));

    // Index 0 is ignored: z goes to the end. In the next line "0" sorts before the letters and
    // replaces nothing, so setValue makes the dictionary grow to five children.
    EXPECT_TRUE(dict->insertValue(makeInt("z", 2), 0));
    EXPECT_TRUE(dict->setValue(makeInt("0", 3), 2));
    EXPECT_EQ(dump(dict), "{0=i3,a=i1,b=i1,c=i1,z=i2}");
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rfind(">## ", 0), 0u) << records[0];
    EXPECT_NE(records[0].find(
                  "!!!Trying to insert elem in DictElem at concrete index! Inserting by name will be performed..."),
              std::string::npos);
    EXPECT_NE(records[1].find(
                  "!!!Trying to setValue elem in DictElem at concrete index! Inserting by name will be performed..."),
              std::string::npos);
    plist::destroyElement(dict);
}

TEST(PlistElement, NamesOf256CharactersAreRefusedAndDictionariesRefuseNamelessChildren)
{
    zyr_test::AssertCapture asserts;
    // 255 characters is the longest name accepted.
    const std::string longest(255, 'n');
    plist::Element* kept = make(plist::tBool, longest.c_str());
    EXPECT_EQ(kept->getName(), longest);
    EXPECT_EQ(asserts.count(), 0u);

    // 256 is the first length refused. The element is still created, only without a name, and that
    // is why the dictionary then turns it down.
    for (size_t length : {256, 300})
    {
        asserts.clear();
        const std::string name(length, 'n');
        plist::Element* e = make(plist::tInt, name.c_str());
        EXPECT_EQ(e->getName(), nullptr);
        EXPECT_EQ(asserts.countExpression("(nameLen < 256)"), 1);
        auto* dict = static_cast<plist::Dict*>(make(plist::tDict, "d"));
        EXPECT_FALSE(dict->addValue(e));
        EXPECT_EQ(asserts.countExpression("v && v->getName()"), 1);
        EXPECT_EQ(dict->getNumElems(), 0u);
        plist::destroyElement(e);  // still the caller's
        plist::destroyElement(dict);
    }
    // An empty name is stored as no name at all, so getName gives null for it.
    plist::Element* empty = make(plist::tBool, "");
    EXPECT_EQ(empty->getName(), nullptr);
    plist::destroyElement(empty);
    plist::destroyElement(kept);
}

TEST(PlistArray, InsertsRemovesAndResizesInOrder)
{
    zyr_test::AssertCapture asserts;
    auto* array = static_cast<plist::Array*>(make(plist::tArray, nullptr));
    EXPECT_TRUE(array->addValue(makeInt(nullptr, 1)));
    EXPECT_TRUE(array->addValue(makeInt(nullptr, 3)));
    EXPECT_TRUE(array->insertValue(makeInt(nullptr, 2), 1));
    EXPECT_TRUE(array->insertValue(makeInt(nullptr, 4), 3));
    EXPECT_EQ(dump(array), "[i1,i2,i3,i4]");

    plist::Element* extra = makeInt(nullptr, 9);
    // With four items, 4 is the last valid index for an insert. After the refusal extra still
    // belongs to the test, so it can be offered again below.
    EXPECT_FALSE(array->insertValue(extra, 5));
    EXPECT_EQ(asserts.countExpression("index <= getNumElems()"), 1);
    // Index 4 is refused here although an insert would take it: setValue replaces and cannot
    // append.
    EXPECT_FALSE(array->setValue(extra, 4));
    EXPECT_EQ(asserts.countExpression("index < getNumElems()"), 1);
    EXPECT_TRUE(array->setValue(extra, 0));
    EXPECT_EQ(dump(array), "[i9,i2,i3,i4]");

    array->removeAt(1);
    EXPECT_EQ(dump(array), "[i9,i3,i4]");
    // Three items are left, so index 3 is out of range for both this call and the next. The two
    // checks share one expression text, hence the count of 2.
    array->removeAt(3);
    EXPECT_EQ(array->getElem(3), nullptr);
    EXPECT_EQ(asserts.countExpression("index < numElems"), 2);

    // The two new slots are null, and shrinking afterwards has to pass over them while it destroys
    // the real children.
    EXPECT_TRUE(array->resize(5));
    EXPECT_EQ(dump(array), "[i9,i3,i4,null,null]");
    EXPECT_TRUE(array->resize(1));
    EXPECT_EQ(dump(array), "[i9]");
    plist::destroyElement(array);
}

TEST(PlistArray, CapacityDoublesFromFour)
{
    // Item blocks come from the allocator: 8 bytes of header and 8 per item.
    plist::Allocator* allocator = new plist::Allocator(4096);
    auto* array = static_cast<plist::Array*>(make(plist::tArray, nullptr, allocator));
    // Blocks for 4, 8 and 16 items take 40, 72 and 136 bytes. The used bytes add up because an
    // outgrown block is not given back to the allocator. The bools add nothing: they have no name,
    // and their slots come from the chunks.
    const struct
    {
        uint32_t items;
        uint32_t used;
    } steps[] = {{1, 40}, {4, 40}, {5, 40 + 72}, {8, 40 + 72}, {9, 40 + 72 + 136}};
    uint32_t count = 0;
    for (const auto& step : steps)
    {
        while (count < step.items)
        {
            array->addValue(make(plist::tBool, nullptr, allocator));
            ++count;
        }
        EXPECT_EQ(allocator->getUsed(), step.used) << step.items;
    }
    plist::destroyElement(array);
    allocator->release();
}

TEST(PlistAllocator, RoundsPiecesToEightBytesAndRefusesPastItsSize)
{
    // Pieces of 5 and 3 bytes each take 8, which fills the 16 bytes, so even one more byte is
    // refused.
    plist::Allocator* allocator = new plist::Allocator(16);
    EXPECT_EQ(allocator->alloc(0), nullptr);
    auto* first = static_cast<uint8_t*>(allocator->alloc(5));
    auto* second = static_cast<uint8_t*>(allocator->alloc(3));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(allocator->alloc(1), nullptr);
    EXPECT_TRUE(allocator->owns(first + 15));
    // One past the end no longer belongs to the block.
    EXPECT_FALSE(allocator->owns(first + 16));
    allocator->clear();
    // After clear the whole block can be handed out again from its start.
    EXPECT_EQ(allocator->alloc(16), first);
    allocator->release();
}

TEST(PlistAllocator, TreeFreesItsBlockOnceWhenTheLastElementGoes)
{
    int destroyed = 0;
    auto* allocator = new CountingAllocator(256, &destroyed);
    auto* root = static_cast<plist::Dict*>(make(plist::tDict, nullptr, allocator));
    auto* text = static_cast<plist::String*>(make(plist::tString, "text", allocator));
    text->set("hello");
    root->addValue(text);
    root->addValue(makeInt("n", 1, allocator));
    // A second top element in the same pool. Destroying root may therefore not empty the pool at
    // once and has to free its three elements one by one.
    plist::Element* loose = makeInt("loose", 2, allocator);
    EXPECT_TRUE(allocator->owns(text->getName()));
    EXPECT_TRUE(allocator->owns(text->getText()));
    allocator->release();  // the tree and the loose element keep it

    // Four elements hold the allocator at this point. Root and its two children drop three
    // references, and loose keeps the last.
    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 0);
    plist::destroyElement(loose);
    EXPECT_EQ(destroyed, 1);
}

size_t gHeapBlocks = 0;
void* countingMalloc(size_t size)
{
    // Counts the calls and passes them on to malloc, so the blocks are ordinary heap blocks.
    ++gHeapBlocks;
    return malloc(size);
}

TEST(PlistAllocator, ALoadedTreeTakesItsElementsFromTheAllocatorNotOneHeapBlockEach)
{
    plist::Element* tree = plist::createElement(plist::tArray, nullptr, nullptr);
    // Each of the 2,000 passes adds a dictionary with one integer, which with the array makes
    // 4,001 elements. Chunks that double from 16 slots hold 4,080 after eight of them, well below
    // the limit of 20 blocks checked later.
    for (int32_t i = 0; i < 2000; ++i)
        plist::addInt(plist::addDict(tree, nullptr), "value", i);
    uint32_t length = 0;
    uint8_t* saved = plist::save(tree, true, &length);
    plist::destroyElement(tree);

    gHeapBlocks = 0;
    // The counting function is in place only around the load, so that building, saving and
    // checking the tree do not add to the count.
    zyr_memory::setAllocator(countingMalloc);
    plist::Element* loaded = plist::load(saved, length);
    zyr_memory::setAllocator(nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(plist::getNumElems(loaded), 2000u);
    EXPECT_EQ(plist::getInt(plist::getElem(plist::getElemByIndex(loaded, 1999), "value"), -1), 1999);
    // 4,001 elements: the allocator's block and a few chunks of element slots.
    EXPECT_LT(gHeapBlocks, 20u);
    plist::destroyElement(loaded);
    zyr_free(saved);
}

TEST(PlistAllocator, DestroyedElementsGiveTheirSlotsBackAndAReusedSlotStartsEmpty)
{
    int destroyed = 0;
    auto* allocator = new CountingAllocator(64, &destroyed);
    // A data element leaves its slot holding a block pointer.
    auto* data = static_cast<plist::Data*>(make(plist::tData, nullptr, allocator));
    data->setData("bytes", 5);
    // Kept only to compare addresses. It must not be followed after the element is destroyed.
    const void* slot = data;
    // The element was alone in its pool, so the chunk is kept and emptied, and the next element
    // gets its first slot again.
    plist::destroyElement(data);
    for (plist::Type type : {plist::tArray, plist::tData, plist::tDict, plist::tString})
    {
        plist::Element* again = make(type, nullptr, allocator);
        EXPECT_EQ(static_cast<const void*>(again), slot) << type;
        if (type == plist::tArray || type == plist::tDict)
        {
            // A block pointer left over from the data element would show up here as a wrong count
            // or a non-null begin.
            EXPECT_EQ(plist::getNumElems(again), 0u) << type;
            EXPECT_EQ(plist::begin(again), nullptr) << type;
        }
        else
        {
            EXPECT_EQ(static_cast<plist::Data*>(again)->getData(nullptr), nullptr) << type;
        }
        plist::destroyElement(again);
    }
    // The elements have given their references back, so this is the last one and the allocator
    // goes exactly once.
    allocator->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(PlistAllocator, FullAllocatorFallsBackToTheHeap)
{
    // Eight bytes are too few for the 11-letter name and for the text, so both have to come from
    // the heap while the element itself still uses a slot.
    plist::Allocator* allocator = new plist::Allocator(8);
    auto* text = static_cast<plist::String*>(make(plist::tString, "a-long-name", allocator));
    text->set("a text longer than the block");
    EXPECT_FALSE(allocator->owns(text->getName()));
    EXPECT_FALSE(allocator->owns(text->getText()));
    EXPECT_STREQ(text->getName(), "a-long-name");
    EXPECT_STREQ(text->getText(), "a text longer than the block");
    // The element holds its own reference, so the allocator outlives this call and goes with the
    // element in the next line.
    allocator->release();
    plist::destroyElement(text);
}

TEST(PlistData, SetStoresBytesAndStringsAddTheirZero)
{
    zyr_test::AssertCapture asserts;
    auto* text = static_cast<plist::String*>(make(plist::tString, nullptr));
    EXPECT_EQ(text->getText(), nullptr);
    // Only three of the six characters are copied. The size is 4 because the added zero counts.
    text->set("abcdef", 3);
    EXPECT_STREQ(text->getText(), "abc");
    EXPECT_EQ(text->getSize(), 4u);
    // A null text asserts and leaves the old text in place.
    text->set(nullptr);
    EXPECT_EQ(asserts.countExpression("str"), 1);
    EXPECT_STREQ(text->getText(), "abc");
    text->set("");
    EXPECT_STREQ(text->getText(), "");

    auto* data = static_cast<plist::Data*>(make(plist::tData, nullptr));
    // The first byte is zero, which shows that data goes by its size and does not stop at a zero
    // as text does.
    data->setData("\0\1\2", 3);
    uint32_t size = 0;
    const uint8_t* bytes = data->getData(&size);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(bytes[2], 2);
    // One byte fits in the block made for three, so the pointer stays the same and only the size
    // changes.
    data->setData("x", 1);
    EXPECT_EQ(data->getData(&size), bytes) << "a large enough block is reused";
    EXPECT_EQ(size, 1u);
    plist::destroyElement(text);
    plist::destroyElement(data);
}

TEST(PlistElement, CreationCoversEveryTypeAndRefusesOthers)
{
    zyr_test::AssertCapture asserts;
    for (uint32_t type = 0; type < plist::tNum; ++type)
    {
        plist::Element* e = plist::createElement(type, "x", nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getType(), type);
        plist::destroyElement(e);
    }
    // tNum is the first number without a maker, and 200 lies far beyond the table. Both assert and
    // give null.
    EXPECT_EQ(plist::createElement(plist::tNum, "x", nullptr), nullptr);
    EXPECT_EQ(plist::createElement(200, "x", nullptr), nullptr);
    EXPECT_EQ(asserts.countExpression("type < (sizeof(createFuncs)/sizeof(createFuncs[0]))"), 2);
    plist::destroyElement(nullptr);
}

TEST(PlistElement, StorageSizeCountsBlocksItemsAndNames)
{
    auto* root = static_cast<plist::Dict*>(make(plist::tDict, nullptr));
    // Just the 8-byte header of the item block, counted even though no block has been made yet.
    EXPECT_EQ(root->getStorageSize(), 8u);
    root->addValue(makeInt("abcdefg", 1));                                // 8 item + name (7 + 2 -> 16)
    auto* text = static_cast<plist::String*>(make(plist::tString, "s"));  // 8 + name 8 + block 4+4 -> 8
    text->set("abc");
    root->addValue(text);
    root->addValue(make(plist::tData, "d"));  // 8 + 8 + no block 8
    // The sum is 80: the header and 24 for each child. The integer adds only its slot and name,
    // since its value needs no block, while data that was never set still counts 8.
    EXPECT_EQ(root->getStorageSize(), 8u + (8 + 16) + (8 + 8 + 8) + (8 + 8 + 8));
    plist::destroyElement(root);
}
}  // namespace
