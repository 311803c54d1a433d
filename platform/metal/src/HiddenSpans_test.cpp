// The hidden pixels of a run's rows: which rows a triangle of a draw needs
// to ask about, and that every pixel of the others is visible.
#include "HiddenSpans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace
{

using mtl::detail::HiddenSpans;
using mtl::detail::VisibleRows;

// A draw's covered pixels as the run's walk adds them: one span a row,
// then the box of them all.
struct Cover
{
    uint32_t order;
    int x0, x1, y0, y1;
    int lean = 0;  // columns the span moves right each row
};

void add(HiddenSpans& h, const Cover& c)
{
    for (int y = c.y0; y <= c.y1; ++y)
        h.add(y, c.x0 + c.lean * (y - c.y0), c.x1 + c.lean * (y - c.y0), c.order);
    h.addBox(c.order, c.x0 + std::min(0, c.lean * (c.y1 - c.y0)), c.x1 + std::max(0, c.lean * (c.y1 - c.y0)), c.y0,
             c.y1);
}

// The runs visible() gives for columns x0..x1 of row y.
std::vector<std::pair<int, int>> runs(const HiddenSpans& h, int y, int x0, int x1, uint32_t from)
{
    std::vector<std::pair<int, int>> out;
    h.visible(y, x0, x1, from, [&](int a, int b) { out.emplace_back(a, b); });
    return out;
}

// The rows that reaches() leaves to ask about, none when it says no draw
// of order `from` or later reaches the box.
std::optional<std::pair<int, int>> asked(const HiddenSpans& h, uint32_t from, int x0, int x1, int y0, int y1)
{
    if (!h.reaches(from, x0, x1, y0, y1))
        return std::nullopt;
    return std::make_pair(y0, y1);
}

// A triangle's box meets only what it must: a later draw's spans beside it,
// or over it but from an earlier draw, leave every row unasked; those over
// some of its rows leave those rows, from all the later draws that reach it.
TEST(HiddenSpansTest, ATriangleAsksOnlyOnTheRowsThatLaterDrawsReach)
{
    struct Case
    {
        const char* name;
        std::vector<Cover> covers;
        uint32_t from;
        int x0, x1, y0, y1;
        std::optional<std::pair<int, int>> rows;
    };
    const std::vector<Case> cases = {
        {"nothing covered", {}, 0, 0, 99, 0, 99, std::nullopt},
        {"a later draw beside", {{5, 40, 60, 10, 30}}, 3, 0, 39, 0, 99, std::nullopt},
        {"a later draw above", {{5, 0, 60, 10, 30}}, 3, 0, 60, 31, 99, std::nullopt},
        {"an earlier draw over it", {{2, 0, 99, 0, 99}}, 3, 10, 20, 10, 20, std::nullopt},
        {"the draw itself over it", {{3, 0, 99, 0, 99}}, 4, 10, 20, 10, 20, std::nullopt},
        {"a later draw over some rows", {{5, 0, 20, 10, 30}}, 3, 10, 50, 0, 99, std::make_pair(10, 30)},
        {"a later draw past the box's rows", {{5, 0, 20, 10, 30}}, 3, 10, 50, 20, 99, std::make_pair(20, 30)},
        {"a later draw touching the box's last column",
         {{5, 50, 70, 10, 30}},
         3,
         10,
         50,
         0,
         99,
         std::make_pair(10, 30)},
        {"two later draws", {{4, 0, 20, 5, 8}, {6, 30, 40, 40, 45}}, 3, 0, 99, 0, 99, std::make_pair(5, 45)},
        {"a later one reaching, a later one beside",
         {{4, 0, 20, 5, 8}, {6, 60, 70, 40, 45}},
         3,
         0,
         50,
         0,
         99,
         std::make_pair(5, 8)},
        {"earlier draws and a later one",
         {{1, 0, 99, 0, 99}, {2, 0, 99, 50, 60}, {7, 0, 9, 70, 72}},
         3,
         0,
         99,
         0,
         99,
         std::make_pair(70, 72)},
        {"a leaning draw's box", {{5, 0, 4, 10, 20, 3}}, 3, 30, 40, 0, 99, std::make_pair(10, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HiddenSpans h;
        h.reset(0, 100);
        for (const Cover& cover : c.covers)
            add(h, cover);
        EXPECT_EQ(asked(h, c.from, c.x0, c.x1, c.y0, c.y1), c.rows);
    }
}

// Draws of rectangles and leaning spans, some rows covered by more draws
// than a row keeps, then boxes of every order: on each row of a box that
// reaches() leaves unasked, visible() gives the box's whole row; on every
// row, VisibleRows gives the runs visible() gives; and the spans are kept
// again after a reset from the same storage.
TEST(HiddenSpansTest, RowsLeftUnaskedHaveEveryPixelVisible)
{
    std::mt19937 random(112);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    HiddenSpans h;
    for (int band = 0; band < 3; ++band)
    {
        const int top = 20 * band, bottom = top + 60;
        h.reset(top, bottom);
        const uint32_t draws = 24;
        for (uint32_t order = 0; order < draws; ++order)
        {
            if (in(0, 3) == 0)
                continue;  // a draw that hides nothing
            const int y0 = in(top, bottom - 1), y1 = std::min(bottom - 1, y0 + in(0, 30));
            const int x0 = in(0, 150), x1 = x0 + in(0, 40);
            add(h, {order, x0, x1, y0, y1, in(-2, 2)});
        }
        int unasked = 0;
        for (int query = 0; query < 400; ++query)
        {
            const uint32_t from = uint32_t(in(0, int(draws)));
            const int x0 = in(0, 190), x1 = x0 + in(0, 60);
            const int y0 = in(top, bottom - 1), y1 = std::min(bottom - 1, y0 + in(0, 40));
            int ask0 = y0, ask1 = y1;
            const bool reaches = h.reaches(from, x0, x1, ask0, ask1);
            EXPECT_TRUE(!reaches || (y0 <= ask0 && ask0 <= ask1 && ask1 <= y1));
            const VisibleRows rows(&h, from, x0, x1, y0, y1);
            for (int y = y0; y <= y1; ++y)
            {
                std::vector<std::pair<int, int>> drawn;
                rows.forEachRun(y, x0, x1, [&](int a, int b) { drawn.emplace_back(a, b); });
                ASSERT_EQ(drawn, runs(h, y, x0, x1, from))
                    << "row " << y << " of columns " << x0 << ".." << x1 << " from draw " << from;
                if (reaches && y >= ask0 && y <= ask1)
                    continue;
                ++unasked;
                ASSERT_EQ(runs(h, y, x0, x1, from), (std::vector<std::pair<int, int>>{{x0, x1}}))
                    << "row " << y << " of columns " << x0 << ".." << x1 << " from draw " << from;
            }
        }
        // The walk leaves rows unasked, or this shows nothing.
        EXPECT_GT(unasked, 1000);
    }
}

}  // namespace
