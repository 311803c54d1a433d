#include "graphics/render/Entity.h"

#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class PlainEntity : public Entity
{
public:
    explicit PlainEntity(const char* name) : Entity(name) {}
    bool applyShader(const Matrix4&, const Matrix4&) override { return false; }
    bool drawMesh() override { return false; }
};

// The names along the chain from `head`.
std::string chain(const Entity* head)
{
    std::string names;
    for (const Entity* e = head; e; e = e->getNext())
        names += std::string(names.empty() ? "" : " ") + e->getName();
    return names;
}

TEST(EntityTest, AttachingPutsTheEntityRightAfterItsParentInTheChain)
{
    PlainEntity hero("hero"), gun("gun"), flame("flame"), shield("shield");
    gun.attachTo(&hero, 3);
    shield.attachTo(&hero, -1);
    flame.attachTo(&gun, 0);
    EXPECT_EQ(chain(&hero), "hero shield gun flame");
    EXPECT_EQ(gun.getParent(), &hero);
    EXPECT_EQ(gun.getNodeIndex(), 3);

    // Moving an entity takes only its own link along.
    gun.attachTo(&shield, 1);
    EXPECT_EQ(chain(&hero), "hero shield gun flame");
    gun.attachTo(&hero, 1);
    EXPECT_EQ(chain(&hero), "hero gun shield flame");
    shield.attachTo(&flame, -1);
    EXPECT_EQ(chain(&hero), "hero gun flame shield");

    // Detaching leaves it alone; detaching again changes nothing.
    gun.attachTo(nullptr, 0);
    EXPECT_EQ(chain(&hero), "hero flame shield");
    EXPECT_EQ(chain(&gun), "gun");
    EXPECT_EQ(gun.getParent(), nullptr);
    EXPECT_EQ(gun.getNodeIndex(), -1);
    gun.attachTo(nullptr, 0);
    EXPECT_EQ(chain(&gun), "gun");
}

TEST(EntityTest, SelfAttachmentIsRefusedAndDestructionLeavesAValidChain)
{
    zyr_test::AssertCapture asserts;
    PlainEntity root("root");
    root.attachTo(&root, 0);
    EXPECT_EQ(asserts.countExpression("parent != this"), 1);
    EXPECT_EQ(chain(&root), "root");
    EXPECT_EQ(root.getParent(), nullptr);

    // Nor to one of its descendants: the chain would run in a circle.
    {
        PlainEntity child("child"), grandchild("grandchild");
        child.attachTo(&root, -1);
        grandchild.attachTo(&child, 0);
        root.attachTo(&grandchild, -1);
        child.attachTo(&grandchild, -1);
        EXPECT_EQ(asserts.countExpression("an entity cannot be attached to its own descendant"), 2);
        EXPECT_EQ(chain(&root), "root child grandchild");
        EXPECT_EQ(root.getParent(), nullptr);
        EXPECT_EQ(child.getParent(), &root);
    }
    EXPECT_EQ(chain(&root), "root");

    // A parent destroyed first lets go of its children wherever they are.
    {
        auto parent = std::make_unique<PlainEntity>("parent");
        PlainEntity child("child");
        child.attachTo(parent.get(), 2);
        parent->attachTo(&root, -1);
        EXPECT_EQ(chain(&root), "root parent");
        parent.reset();
        EXPECT_EQ(child.getParent(), nullptr);
        EXPECT_EQ(child.getNodeIndex(), -1);
        EXPECT_EQ(chain(&root), "root");
        EXPECT_EQ(chain(&child), "child");
    }

    PlainEntity last("last");
    {
        PlainEntity middle("middle");
        last.attachTo(&root, -1);
        middle.attachTo(&root, -1);
        EXPECT_EQ(chain(&root), "root middle last");
    }
    EXPECT_EQ(chain(&root), "root last");

    // A destroyed first entity hands the rest a chain of their own.
    auto head = std::make_unique<PlainEntity>("head");
    PlainEntity tail("tail");
    tail.attachTo(head.get(), -1);
    head.reset();
    EXPECT_EQ(chain(&tail), "tail");
    PlainEntity other("other");
    other.attachTo(&tail, -1);
    EXPECT_EQ(chain(&tail), "tail other");
}
}  // namespace
