#pragma once
// The pixels of a run's rows that later draws of the run hide.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mtl::detail
{

// Pixels of a run of draws onto one target (a band of its rows) that a
// draw covers with colours of its own, reading nothing of what lies under
// them: what an earlier draw of the run or the run's fill would write
// there is overwritten unseen, so they skip it. Rows hold their covered
// spans in the order of the draws.
class HiddenSpans
{
public:
    // Spans kept a row: a row that more draws cover keeps its first ones
    // and draws the pixels the others would hide (they are overwritten later).
    static constexpr size_t kPerRow = 8;

    void reset(int top, int bottom)
    {
        mTop = top;
        const size_t rows = size_t(std::max(0, bottom - top));
        if (mCounts.size() < rows)
            mSpans.resize(rows * kPerRow), mCounts.resize(rows), mLast.resize(rows);
        std::fill(mCounts.begin(), mCounts.begin() + std::ptrdiff_t(rows), uint8_t(0));
        std::fill(mLast.begin(), mLast.begin() + std::ptrdiff_t(rows), 0u);
        mCount = rows;
        mAny = false;
        mBoxes.clear();
    }
    bool any() const { return mAny; }

    // Draw `order` covers pixels x0..x1 of row y (of the band).
    void add(int y, int x0, int x1, uint32_t order)
    {
        const size_t at = size_t(y - mTop);
        Covered* row = &mSpans[at * kPerRow];
        const uint8_t n = mCounts[at];
        // The other triangle of a quad continues the span before it.
        if (n > 0 && row[n - 1].order == order && row[n - 1].x1 + 1 >= x0 && x1 + 1 >= row[n - 1].x0)
        {
            row[n - 1].x0 = std::min(row[n - 1].x0, x0), row[n - 1].x1 = std::max(row[n - 1].x1, x1);
            return;
        }
        if (n == kPerRow)
            return;
        row[n] = {x0, x1, order};
        mCounts[at] = uint8_t(n + 1);
        mLast[at] = order + 1;
        mAny = true;
    }

    // Draw `order` adds its spans within columns x0..x1 of rows y0..y1
    // (ends inclusive): told once or more for each draw that adds any,
    // before the next draw's spans, so that reaches() knows where the draws'
    // spans lie without reading the rows.
    void addBox(uint32_t order, int x0, int x1, int y0, int y1)
    {
        if (mBoxes.empty() || mBoxes.back().order != order)
        {
            mBoxes.push_back({order, x0, x1, y0, y1});
            return;
        }
        Box& b = mBoxes.back();
        b.x0 = std::min(b.x0, x0), b.x1 = std::max(b.x1, x1), b.y0 = std::min(b.y0, y0), b.y1 = std::max(b.y1, y1);
    }

    // Whether a draw of order `from` or later may cover pixels of columns
    // x0..x1 of rows y0..y1 (ends inclusive), by the draws' boxes; when one
    // may, y0..y1 narrows to the rows such boxes reach. Every pixel of the
    // other rows is visible: a walk down a triangle's rows asks visible()
    // only on those.
    bool reaches(uint32_t from, int x0, int x1, int& y0, int& y1) const
    {
        // Without a branch a box: whether one meets the box follows no pattern.
        int top = y1 + 1, bottom = y0 - 1;
        for (size_t k = mBoxes.size(); k > 0 && mBoxes[k - 1].order >= from; --k)
        {
            const Box& b = mBoxes[k - 1];
            const bool meets = (b.x1 >= x0) & (b.x0 <= x1) & (b.y1 >= y0) & (b.y0 <= y1);
            top = std::min(top, meets ? b.y0 : top), bottom = std::max(bottom, meets ? b.y1 : bottom);
        }
        if (top > bottom)
            return false;
        y0 = std::max(y0, top), y1 = std::min(y1, bottom);
        return true;
    }

    // Calls f(from, to) for each run of pixels x0..x1 of row y that no draw
    // of order `from` or later covers, left to right, ends inclusive.
    template <class F>
    void visible(int y, int x0, int x1, uint32_t from, F f) const
    {
        const size_t at = size_t(y - mTop);
        if (at >= mCount || mLast[at] <= from)
        {
            f(x0, x1);
            return;
        }
        const Covered* row = &mSpans[at * kPerRow];
        // The later draws' spans are the row's last ones; those reaching
        // x0..x1, by their left end.
        Covered over[kPerRow];
        int n = 0;
        for (size_t k = mCounts[at]; k > 0 && row[k - 1].order >= from; --k)
        {
            const Covered& c = row[k - 1];
            if (c.x1 < x0 || c.x0 > x1)
                continue;
            int i = n++;
            for (; i > 0 && over[i - 1].x0 > c.x0; --i)
                over[i] = over[i - 1];
            over[i] = c;
        }
        int next = x0;
        for (int i = 0; i < n && next <= x1; ++i)
        {
            if (over[i].x0 > next)
                f(next, std::min(x1, over[i].x0 - 1));
            next = std::max(next, over[i].x1 + 1);
        }
        if (next <= x1)
            f(next, x1);
    }

private:
    struct Covered
    {
        int x0, x1;
        uint32_t order;
    };
    struct Box
    {
        uint32_t order;
        int x0, x1, y0, y1;
    };
    int mTop = 0;
    size_t mCount = 0;  // rows in use
    bool mAny = false;
    // kPerRow spans a row, side by side, so that a walk down the rows reads
    // on; mCounts tells how many of each row's are in use.
    std::vector<Covered> mSpans;
    std::vector<uint8_t> mCounts;
    // Each row's latest covering draw's order plus one (0: none), apart from
    // the spans so that rows no later draw covers are known at one read.
    // Draws add their spans in order, so a row's last span is its latest.
    std::vector<uint32_t> mLast;
    // The boxes of the draws that added spans, in their order.
    std::vector<Box> mBoxes;
};

// The pixels a draw writes of its box x0..x1, y0..y1 (ends inclusive):
// those that no draw of order `from` or later hides. visible() is asked
// only on the rows that reaches() leaves, every pixel of the other rows
// being visible; without spans (null) every pixel is.
class VisibleRows
{
public:
    VisibleRows(const HiddenSpans* spans, uint32_t from, int x0, int x1, int y0, int y1)
        : mSpans(spans), mFrom(from), mY0(y0), mY1(y1)
    {
        if (mSpans && (y0 > y1 || !mSpans->reaches(from, x0, x1, mY0, mY1)))
            mSpans = nullptr;
    }

    // Calls f(from, to) for each run of the pixels x0..x1 of row y that
    // stay visible, left to right, ends inclusive.
    template <class F>
    void forEachRun(int y, int x0, int x1, F f) const
    {
        if (!mSpans || y < mY0 || y > mY1)
        {
            f(x0, x1);
            return;
        }
        mSpans->visible(y, x0, x1, mFrom, f);
    }

private:
    const HiddenSpans* mSpans;
    uint32_t mFrom;
    int mY0, mY1;  // the rows asked about
};

}  // namespace mtl::detail
