// Who owns the elements of a loaded tree, and when its allocator goes: a
// tree is freed with its allocator, so these follow the elements that leave
// it, join it from elsewhere, are copied from it or change after the load.
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTestSupport.h"
#include "core/plist/PlistTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using plist_test::CountingAllocator;
using plist_test::dump;
using plist_test::loadExact;
using plist_test::saveText;

// The dump of what savedTree builds, with names sorted. The 12 elements are the root, its 7
// children, the 3 items of the list and the one child of inner. Both constants must change
// together with savedTree.
constexpr const char* kTreeDump = "{blob=d'ab',inner={a=i1},level=i3,list=[i1,i2,'x'],name='Zyr',on=true,rate=f0.5}";
constexpr uint32_t kTreeElements = 12;

// Builds the tree on the heap and frees it again, so only the saved bytes remain and no element of
// the source can affect the counts in a test.
std::string savedTree(bool binary)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(root, "name", "Zyr");
    plist::addInt(root, "level", 3);
    plist::addFloat(root, "rate", 0.5f);
    plist::addBool(root, "on", true);
    plist::Elem list = plist::addArray(root, "list");
    plist::addInt(list, nullptr, 1);
    plist::addInt(list, nullptr, 2);
    plist::addString(list, nullptr, "x");
    auto* blob = static_cast<plist::Data*>(plist::createElement(plist::tData, "blob", nullptr));
    blob->setData("ab", 2);
    static_cast<plist::Dict*>(root)->addValue(blob);
    plist::addInt(plist::addDict(root, "inner"), "a", 1);
    std::string saved = saveText(root, binary);
    plist::destroyElement(root);
    return saved;
}

// Counts the requests made through ownershipCountingMalloc. A test sets it to zero and installs
// the function just around the call it wants to measure.
size_t gOwnershipHeapBlocks = 0;
void* ownershipCountingMalloc(size_t size)
{
    ++gOwnershipHeapBlocks;
    return malloc(size);
}

// The parameter picks the form that the tree is saved in, true for binary and false for XML, so
// each ownership rule is checked for both readers.
class PlistOwnershipTest : public ::testing::TestWithParam<bool>
{
protected:
    // The tree in the test's form, loaded into a counting allocator that
    // only the tree keeps.
    plist::Element* loadTree(int* destroyed, uint32_t blockSize = 1024)
    {
        // Made with new because the last release deletes it. The counter passed in lets a test see
        // that moment after the allocator is gone.
        auto* allocator = new CountingAllocator(blockSize, destroyed);
        plist::Element* root = loadExact(savedTree(GetParam()), allocator);
        // Gives up the reference that came with creation. It must follow the load: by then the
        // elements hold references of their own, and before it this was the only one.
        allocator->release();
        return root;
    }
};

// With the test's own reference given up, the count equals the number of elements, so the
// allocator goes with the last of them and needs no separate release.
TEST_P(PlistOwnershipTest, ALoadedTreeFreesItsAllocatorWithItsRoot)
{
    int destroyed = 0;
    plist::Element* root = loadTree(&destroyed);
    ASSERT_EQ(dump(root), kTreeDump);
    plist::Allocator* allocator = root->getAllocator();
    EXPECT_EQ(allocator->getLiveElements(), kTreeElements);
    EXPECT_EQ(allocator->getRefCount(), int32_t(kTreeElements)) << "each element holds one reference";
    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 1);
}

// An allocator must last as long as any of its elements, not only as long as the tree it was
// loaded for. Destroying the root therefore must not touch the text or items of the elements that
// stay.
TEST_P(PlistOwnershipTest, ElementsOfTheTreesAllocatorOutliveTheTree)
{
    int destroyed = 0;
    plist::Element* root = loadTree(&destroyed);
    plist::Allocator* allocator = root->getAllocator();
    // A loose element made from the tree's allocator, and one that joins a
    // tree of the heap.
    plist::Elem loose = plist::createElement(plist::tString, "loose", allocator);
    static_cast<plist::String*>(loose.elem)->set("still here");
    plist::Elem other = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem moved = plist::createElement(plist::tArray, "moved", allocator);
    plist::addInt(moved, nullptr, 7);
    plist::addString(moved, nullptr, "seven");
    ASSERT_TRUE(static_cast<plist::Dict*>(other.elem)->addValue(moved.elem));

    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 0);
    // The four are loose, moved and the two items in moved, which were taken from their array's
    // allocator. The dictionary in other lies on the heap and is not counted.
    EXPECT_EQ(allocator->getLiveElements(), 4u);
    EXPECT_EQ(dump(loose.elem), "loose='still here'");
    EXPECT_EQ(dump(other.elem), "{moved=[i7,'seven']}");

    // A new element takes a slot the tree gave back.
    plist::addBool(moved, nullptr, true);
    EXPECT_EQ(dump(other.elem), "{moved=[i7,'seven',true]}");
    plist::clear(loose);
    EXPECT_EQ(destroyed, 0);
    // Destroys moved and its three items along with the heap dictionary. These are the last
    // holders of the allocator, so it goes now.
    plist::clear(other);
    EXPECT_EQ(destroyed, 1);
}

// One list holds children from three foreign sources: two other allocators and the heap. Each
// child has to be released to where it came from, whether it is removed alone or goes with the
// tree.
TEST_P(PlistOwnershipTest, ChildrenFromElsewhereAreDestroyedWithTheTreeOrWhenRemoved)
{
    int destroyed = 0;
    int otherDestroyed = 0;
    int removedDestroyed = 0;
    plist::Element* root = loadTree(&destroyed);
    auto* other = new CountingAllocator(256, &otherDestroyed);
    auto* removedFrom = new CountingAllocator(256, &removedDestroyed);
    plist::Elem list = plist::getElem(root, "list");
    auto* array = static_cast<plist::Array*>(list.elem);
    ASSERT_TRUE(array->addValue(plist::createElement(plist::tInt, nullptr, other)));
    ASSERT_TRUE(array->insertValue(plist::createElement(plist::tBool, nullptr, nullptr), 0));
    ASSERT_TRUE(array->addValue(plist::createElement(plist::tFloat, nullptr, removedFrom)));
    // After these two calls each foreign allocator is held only by the child made from it, so its
    // counter shows exactly when that child ends.
    other->release();
    removedFrom->release();
    EXPECT_EQ(dump(list.elem), "list=[false,i1,i2,'x',i0,f0]");

    // Index 5 is the float from removedFrom. It was the only element there, so its allocator ends
    // with it, while the one of the integer stays.
    plist::removeElemAt(list, 5);
    EXPECT_EQ(removedDestroyed, 1);
    EXPECT_EQ(otherDestroyed, 0);
    plist::destroyElement(root);
    EXPECT_EQ(otherDestroyed, 1);
    EXPECT_EQ(destroyed, 1);
}

// Destroying one tree must leave the other intact although their elements share slots and pieces
// of one block. The test keeps its own reference throughout, so the allocator survives even with
// no elements.
TEST_P(PlistOwnershipTest, TwoTreesShareOneAllocatorAndItsSlotsServeTheNext)
{
    int destroyed = 0;
    auto* allocator = new CountingAllocator(4096, &destroyed);
    const std::string saved = savedTree(GetParam());
    plist::Element* first = loadExact(saved, allocator);
    plist::Element* second = loadExact(saved, allocator);
    ASSERT_NE(second, nullptr);
    plist::addInt(plist::getElem(second, "inner"), "b", 2);

    plist::destroyElement(first);
    // The first tree's 12 elements are gone. The second keeps its 12 and the added b.
    EXPECT_EQ(allocator->getLiveElements(), kTreeElements + 1);
    EXPECT_EQ(dump(plist::getElem(second, "inner").elem), "inner={a=i1,b=i2}");
    EXPECT_EQ(dump(plist::getElem(second, "list").elem), "list=[i1,i2,'x']");
    plist::destroyElement(second);
    EXPECT_EQ(allocator->getLiveElements(), 0u);
    EXPECT_EQ(allocator->getRefCount(), 1);

    // As the answers' allocator is used: emptied, then the next tree loads
    // into the pieces and slots of the last.
    allocator->clear();
    gOwnershipHeapBlocks = 0;
    // The counter is installed only around this load, so zero means that the load itself asked for
    // no heap memory. It found all it needed in what the first two trees had used.
    zyr_memory::setAllocator(ownershipCountingMalloc);
    plist::Element* third = plist::load(saved.data(), uint32_t(saved.size()), allocator);
    zyr_memory::setAllocator(nullptr);
    EXPECT_EQ(dump(third), kTreeDump);
    EXPECT_EQ(gOwnershipHeapBlocks, 0u);
    plist::destroyElement(third);
    // The third tree has gone, but the reference of the test still holds the allocator until the
    // release below.
    EXPECT_EQ(destroyed, 0);
    allocator->release();
    EXPECT_EQ(destroyed, 1);
}

// Changes to a loaded tree may outgrow its block. The parts that move to the heap still belong to
// their elements and must go with the tree, while the elements themselves keep using slots of the
// allocator.
TEST_P(PlistOwnershipTest, EditsAfterTheLoadBelongToTheTree)
{
    int destroyed = 0;
    plist::Element* root = loadTree(&destroyed, 512);
    plist::Allocator* allocator = root->getAllocator();
    // Longer than the block: the text and the list's items move to the heap.
    const std::string longText(2000, 't');
    auto* name = static_cast<plist::String*>(plist::getElem(root, "name").elem);
    name->set(longText.c_str());
    EXPECT_FALSE(allocator->owns(name->getText()));
    plist::Elem list = plist::getElem(root, "list");
    for (int32_t i = 0; i < 200; ++i)
        plist::addInt(list, nullptr, i);
    EXPECT_FALSE(allocator->owns(plist::begin(list)));
    // A replaced child and a removed one give their slots back.
    static_cast<plist::Array*>(list.elem)->setValue(plist::createElement(plist::tBool, nullptr, allocator), 0);
    plist::removeElem(root, "inner");
    plist::Elem added = plist::addDict(root, "added");
    plist::addString(added, "text", "new");

    EXPECT_EQ(plist::getString(plist::getElem(root, "name"), nullptr), longText);
    // The list had 3 items and got 200 more. Replacing the first changes no count, so the last
    // index is 202 and holds 199.
    EXPECT_EQ(plist::getNumElems(list), 203u);
    EXPECT_EQ(plist::getInt(plist::getElemByIndex(list, 202), -1), 199);
    EXPECT_EQ(dump(plist::getElemByIndex(list, 0).elem), "false");
    EXPECT_EQ(dump(added.elem), "added={text='new'}");
    // The 200 integers are the whole difference: the replaced item is made up for by the new one,
    // and inner with its child by added with its text.
    EXPECT_EQ(allocator->getLiveElements(), kTreeElements + 200);
    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 1);
}

// A clone shares nothing with its source, neither texts nor items nor the allocator. One copy goes
// to the heap and one, under a new name, to another allocator; both are read only after the source
// and its allocator are gone.
TEST_P(PlistOwnershipTest, CopiesOutliveTheirSource)
{
    int destroyed = 0;
    plist::Element* root = loadTree(&destroyed);
    plist::Allocator* other = new plist::Allocator(1024);
    plist::Element* onTheHeap = tools::cloneElement(root, nullptr, nullptr);
    plist::Element* onAnother = tools::cloneElement(plist::getElem(root, "list").elem, "copy", other);
    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(dump(onTheHeap), kTreeDump);
    EXPECT_EQ(dump(onAnother), "copy=[i1,i2,'x']");
    plist::destroyElement(onTheHeap);
    plist::destroyElement(onAnother);
    // Only the test's reference is left, so the clone returned all of its own.
    EXPECT_EQ(other->getRefCount(), 1);
    other->release();
}

// Cuts the saved bytes at every length. A load that fails halfway has already made elements from
// the given allocator, and it must give all of them back along with their references.
TEST_P(PlistOwnershipTest, ACutLoadLeavesAGivenAllocatorAsItWas)
{
    const std::string saved = savedTree(GetParam());
    plist::Allocator* allocator = new plist::Allocator(4096);
    for (size_t length = 1; length < saved.size(); ++length)
    {
        allocator->clear();
        plist::Element* root = loadExact(saved.substr(0, length), allocator);
        // An XML text cut after its root's end still loads.
        if (root)
        {
            // Only the XML form may load from a cut text. A binary file that lacks even one byte
            // must give null.
            EXPECT_FALSE(GetParam()) << length;
            EXPECT_EQ(dump(root), kTreeDump) << length;
        }
        plist::destroyElement(root);
        EXPECT_EQ(allocator->getLiveElements(), 0u) << length;
        EXPECT_EQ(allocator->getRefCount(), 1) << length;
    }
    allocator->release();
}

// Records what the destroy listener hears while it is set.
class RecordingListener : public plist::DestroyListener
{
public:
    // There is a single listener for the process, and creating this object installs it. The
    // destructor sets null and does not restore an earlier one, so two of them must not overlap if
    // both are to be heard.
    RecordingListener() { plist::setDestroyListener(this); }
    ~RecordingListener() { plist::setDestroyListener(nullptr); }
    // Only the address is kept. The element is about to end, so the recorded pointers may be
    // compared later but not followed.
    void elementDestroyed(const plist::Element* element) override { ended.push_back(element); }
    void allocatorCleared(const plist::Allocator* allocator) override { cleared.push_back(allocator); }

    std::vector<const plist::Element*> ended;
    std::vector<const plist::Allocator*> cleared;
};

// Every element of a tree, children before their container (the order in
// which a container ends them: its last child first).
void collectTree(const plist::Element* e, std::vector<const plist::Element*>& out)
{
    // Elements that give no first item are taken as leaves. The loop compares before it steps
    // back, so the body sees the last item first and the first item last: a list of 1, 2 and x
    // gives x, 2, 1 and then the list.
    if (plist::Element** first = plist::begin(const_cast<plist::Element*>(e)))
        for (plist::Element** it = plist::end(const_cast<plist::Element*>(e)); it-- != first;)
            collectTree(*it, out);
    out.push_back(e);
}

std::vector<const plist::Element*> treeOf(plist::Elem e)
{
    std::vector<const plist::Element*> out;
    collectTree(e.elem, out);
    return out;
}

// An edit of the loaded tree that ends some of its elements: it answers
// those elements, gathered before it acts.
struct EndingEdit
{
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    std::vector<const plist::Element*> (*run)(plist::Element* root);
};

const EndingEdit kEndingEdits[] = {
    {"a key added again replaces its child",
     [](plist::Element* root) {
         // Gathered before the edit, since the tree can no longer be walked to these elements
         // afterwards.
         auto ended = treeOf(plist::getElem(root, "name"));
         plist::addString(root, "name", "again");
         return ended;
     }},
    {"a dictionary replaced by a scalar",
     [](plist::Element* root) {
         // Expects the child a first and inner after it, because a container ends its children
         // before itself.
         auto ended = treeOf(plist::getElem(root, "inner"));
         plist::addInt(root, "inner", 2);
         return ended;
     }},
    {"a removed child with its children",
     [](plist::Element* root) {
         auto ended = treeOf(plist::getElem(root, "list"));
         plist::removeElem(root, "list");
         return ended;
     }},
    {"an array shrunk",
     [](plist::Element* root) {
         plist::Elem list = plist::getElem(root, "list");
         // Index 2 stands before index 1 because shrinking ends items from the back. The item at
         // index 0 stays.
         std::vector<const plist::Element*> ended{plist::getElemByIndex(list, 2).elem,
                                                  plist::getElemByIndex(list, 1).elem};
         static_cast<plist::Array*>(list.elem)->resize(1);
         return ended;
     }},
    {"an item replaced by index",
     [](plist::Element* root) {
         plist::Elem list = plist::getElem(root, "list");
         std::vector<const plist::Element*> ended{plist::getElemByIndex(list, 0).elem};
         // Made from the tree's own allocator. An item from the heap would make the tree end one
         // element at a time, and the test that runs this edit expects it to go at once.
         plist::Element* item = plist::createElement(plist::tBool, nullptr, root->getAllocator());
         static_cast<plist::Array*>(list.elem)->setValue(item, 0);
         return ended;
     }},
};

// Covers two ways for elements to end. An edit reports each element it ends, in order, and no
// allocator. Destroying the root of a tree that lies wholly in its allocator reports that
// allocator once and no elements, so a listener has to handle both calls to learn of everything.
TEST_P(PlistOwnershipTest, TheListenerHearsOfEveryElementAnEditEnds)
{
    for (const EndingEdit& edit : kEndingEdits)
    {
        int destroyed = 0;
        plist::Element* root = loadTree(&destroyed, 4096);
        plist::Allocator* allocator = root->getAllocator();
        {
            // The inner block ends this listener before the next one is made. Otherwise its
            // destructor would unset the second.
            RecordingListener listener;
            // The macro takes the recorded list by reference, so it is compared after the edit has
            // run and filled it.
            EXPECT_EQ(listener.ended, edit.run(root)) << edit.name;
            EXPECT_TRUE(listener.cleared.empty()) << edit.name;
        }
        // A tree still freed with its allocator once its root goes: told as
        // one allocator, none of its elements one by one.
        RecordingListener listener;
        plist::destroyElement(root);
        EXPECT_EQ(destroyed, 1) << edit.name;
        EXPECT_TRUE(listener.ended.empty()) << edit.name;
        // The allocator is gone by now; its pointer is only compared as an address.
        EXPECT_EQ(listener.cleared, std::vector<const plist::Allocator*>{allocator}) << edit.name;
    }
}

// A single foreign child rules out the quick way, since freeing the allocator would not free what
// lies on the heap. All 14 elements are then reported, children before containers, and the
// allocator is not reported as cleared although it is destroyed at the end.
TEST_P(PlistOwnershipTest, TheListenerHearsOfEachElementOfATreeThatEndsOneByOne)
{
    int destroyed = 0;
    plist::Element* root = loadTree(&destroyed);
    // A child of the heap keeps the tree from being freed at once.
    plist::Element* heapChild = plist::createElement(plist::tDict, "heap", nullptr);
    plist::addInt(heapChild, "n", 1);
    ASSERT_TRUE(static_cast<plist::Dict*>(root)->addValue(heapChild));
    const std::vector<const plist::Element*> all = treeOf(root);
    // The two extra elements are the heap dictionary and the integer in it.
    ASSERT_EQ(all.size(), kTreeElements + 2);

    RecordingListener listener;
    plist::destroyElement(root);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(listener.ended, all);
    EXPECT_TRUE(listener.cleared.empty());
}

// Trees without an allocator are reported element by element too, here five: the root, a, b, the
// item in b, and c.
TEST(PlistDestroyListener, HearsOfHeapTreesAndNothingOnceUnset)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(plist::addArray(plist::addDict(root, "a"), "b"), nullptr, 1);
    plist::addString(root, "c", "text");
    const std::vector<const plist::Element*> all = treeOf(root);
    ASSERT_EQ(all.size(), 5u);
    std::vector<const plist::Element*> ended;
    {
        RecordingListener listener;
        plist::Elem handle = root;
        plist::clear(handle);
        // Copied out because the listener and its list end with this block.
        ended = listener.ended;
    }
    EXPECT_EQ(ended, all);

    // Creating the object installs it and the next line takes it out again, so the integer
    // destroyed after that must go unheard.
    RecordingListener unset;
    plist::setDestroyListener(nullptr);
    plist::destroyElement(plist::createElement(plist::tInt, "n", nullptr));
    EXPECT_TRUE(unset.ended.empty());
}

// Runs every test of the suite once for each form and names the runs Binary and Xml, so that a
// failure shows which reader it came from.
INSTANTIATE_TEST_SUITE_P(BothForms, PlistOwnershipTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Xml"; });
}  // namespace
