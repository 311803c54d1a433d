/*
 * Checks how text sheets hand out room: which sizes are taken, where each text lands, what a freed
 * slot gives back and when another sheet is opened or refused. The fixture starts the module
 * before a test and stops it afterwards, and its add helper notes the slots it hands out so that
 * TearDown can free what is left. The expected numbers follow from sheets 1024 wide, rows 32 high
 * and a border of one pixel on each side of a text.
 */
#include "graphics/2d/TextSheet.h"

#include "graphics/render/RenderTestFixture.h"
#include "graphics/render/Texture.h"

#include <algorithm>
#include <vector>

namespace
{
class TextSheetTest : public zyr_test::SmallFrameTest
{
protected:
    void SetUp() override
    {
        SmallFrameTest::SetUp();
        text_sheet::init();
    }

    void TearDown() override
    {
        // Slots go back before the module stops. A test that frees a slot itself must take it out
        // of mSlots, or it would be freed a second time here.
        for (text_sheet::Slot* slot : mSlots)
            text_sheet::freeSlot(slot);
        text_sheet::shutdown();
        SmallFrameTest::TearDown();
    }

    // Adds a w x h text of one colour; the placement, or a null slot when refused.
    text_sheet::Placement add(uint32_t w, uint32_t h, int32_t format = Texture::fmt8888)
    {
        // Four bytes a pixel whatever the format; fmt4444 needs only half of that.
        mPixels.assign(size_t(w) * h, 0xFF00FF00u);
        text_sheet::Placement placement;
        if (!text_sheet::add({w, h, w, format, mPixels.data()}, placement))
            placement = {};
        if (placement.slot)
            mSlots.push_back(placement.slot);
        return placement;
    }

    // Frees a slot that add handed out.
    void release(text_sheet::Slot* slot)
    {
        text_sheet::freeSlot(slot);
        // The slot must still be in mSlots, because erasing the end iterator is undefined.
        mSlots.erase(std::find(mSlots.begin(), mSlots.end(), slot));
    }

    std::vector<uint32_t> mPixels;
    std::vector<text_sheet::Slot*> mSlots;
};

TEST_F(TextSheetTest, TextsTooWideOrTooTallAreRefused)
{
    struct Case
    {
        uint32_t w, h;
        bool placed;
    };
    // Each limit is tried from both sides: with the border, 510 x 254 becomes 512 x 256, and one
    // pixel more in either direction is refused. Empty texts are refused too.
    const Case cases[] = {{511, 10, false}, {10, 255, false}, {0, 10, false}, {10, 0, false}, {510, 254, true}};
    for (const Case& c : cases)
        EXPECT_EQ(add(c.w, c.h).slot != nullptr, c.placed) << c.w << " x " << c.h;
}

TEST_F(TextSheetTest, TextsFillRowsLeftToRightAndTallTextsTakeSeveralRows)
{
    const text_sheet::Placement first = add(100, 20);
    ASSERT_NE(first.slot, nullptr);
    EXPECT_EQ(first.x, 1u);
    EXPECT_EQ(first.y, 1u);
    EXPECT_EQ(first.w, 100u);
    EXPECT_EQ(first.texture, text_sheet::getSheetTexture(0));
    EXPECT_EQ(std::string(first.texture->getName()).rfind("_text_sheet_", 0), 0u);
    EXPECT_EQ(text_sheet::getWidestFree(0, 0), 1024u - 102u);

    // The first text covers 100 + 2 columns, 0 to 101, so the second one's pixels start at 102 +
    // 1.
    const text_sheet::Placement second = add(100, 20);
    EXPECT_EQ(second.x, 103u);
    EXPECT_EQ(second.y, 1u);

    // (40 + 2) / 32 + 1 = 2 rows, in the range both rows still have free.
    const text_sheet::Placement tall = add(40, 40);
    // Two spans of 102 end at 204, and the border adds one. The 42 columns taken here bring both
    // rows to 246.
    EXPECT_EQ(tall.x, 205u);
    EXPECT_EQ(tall.y, 1u);
    EXPECT_EQ(text_sheet::getWidestFree(0, 1), 1024u - 246u);
    EXPECT_EQ(text_sheet::getWidestFree(0, 2), 1024u);

    // A text of 30 rows needs 32 with its border: two rows as well.
    const text_sheet::Placement thirty = add(400, 30);
    EXPECT_EQ(thirty.x, 247u);
    EXPECT_EQ(thirty.y, 1u);
    EXPECT_EQ(text_sheet::getWidestFree(0, 1), 1024u - 648u);
    // Too wide for what is left of rows 0 and 1: rows 2 and 3.
    const text_sheet::Placement below = add(400, 30);
    // 1024 - 648 leaves 376 columns, fewer than the 402 needed.
    EXPECT_EQ(below.x, 1u);
    EXPECT_EQ(below.y, 2u * 32u + 1u);
    EXPECT_EQ(text_sheet::getNumSheets(), 1u);
}

TEST_F(TextSheetTest, FreeingASlotRestoresTheFreeSpanOfItsRows)
{
    // Two rows again, (40 + 2) / 32 + 1, so both must get their columns back.
    const text_sheet::Placement only = add(100, 40);
    EXPECT_EQ(text_sheet::getWidestFree(0, 0), 1024u - 102u);
    release(only.slot);
    EXPECT_EQ(text_sheet::getWidestFree(0, 0), 1024u);
    EXPECT_EQ(text_sheet::getWidestFree(0, 1), 1024u);

    const text_sheet::Placement left = add(100, 10);
    const text_sheet::Placement middle = add(100, 10);
    add(100, 10);
    release(middle.slot);
    EXPECT_EQ(text_sheet::getWidestFree(0, 0), 1024u - 306u);  // the gap is narrower than the tail
    EXPECT_EQ(add(100, 10).x, middle.x);                       // and is used again
    release(left.slot);
    // The freed left span is 102 wide and the narrower text needs only 92, so it starts the row
    // again.
    EXPECT_EQ(add(90, 10).x, 1u);
}

TEST_F(TextSheetTest, AFifthSheetIsRefusedAndFormatsNeverShareASheet)
{
    // 510 x 254 takes nine rows and half a sheet's width: two per sheet.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(add(510, 254).slot, nullptr) << i;
    EXPECT_EQ(text_sheet::getNumSheets(), 4u);
    // The ninth text would need a fifth sheet, whatever its format.
    EXPECT_EQ(add(510, 254).slot, nullptr);
    EXPECT_EQ(add(510, 254, Texture::fmt4444).slot, nullptr);
}

TEST_F(TextSheetTest, ATextOfAnotherFormatGetsASheetOfItsOwn)
{
    const text_sheet::Placement colour = add(10, 10);
    std::vector<uint16_t> pixels(10 * 10, 0xFFFF);
    text_sheet::Placement other;
    // Goes past the add helper, which fills 32-bit pixels, so the slot has to be noted by hand for
    // TearDown.
    ASSERT_TRUE(text_sheet::add({10, 10, 10, Texture::fmt4444, pixels.data()}, other));
    mSlots.push_back(other.slot);
    EXPECT_NE(other.texture, colour.texture);
    EXPECT_EQ(other.texture->getFormat(), Texture::fmt4444);
    // On the first sheet the next text would have started at 10 + 2 + 1 = 13.
    EXPECT_EQ(other.x, 1u);
    EXPECT_EQ(text_sheet::getNumSheets(), 2u);
}

TEST_F(TextSheetTest, ASlotOutlivingTheModuleIsFreedSafely)
{
    const text_sheet::Placement kept = add(10, 10);
    // Forgets the slot, since the test frees it itself after the shutdown.
    mSlots.clear();
    text_sheet::shutdown();
    text_sheet::freeSlot(kept.slot);
    text_sheet::init();
    EXPECT_EQ(text_sheet::getNumSheets(), 0u);
}
}  // namespace
