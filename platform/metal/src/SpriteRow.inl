// The rasteriser's fused sprite row, written once over the lanes L of its
// width (Lanes4, Lanes8, Lanes8Avx512 or Lanes16 of Rasterizer.cpp).
// Rasterizer.cpp includes it once a width, each time in a namespace of its
// own where L names the lanes and MTL_LANES_TARGET the instruction set its
// functions are compiled for; with MTL_LANES_ROWS_ONLY defined, the span
// path's decode of eight texels is left out. Every operation is the same on each lane
// whatever the width, so every width gives the same bytes.

using F = L::F;
using I = L::I;
using D = L::D;

// tame() of each lane: NaN and infinities become 0, the rest is clamped.
MTL_LANES_TARGET MTL_ALWAYS_INLINE F tameLanes(F x)
{
    const F finite = L::equal(L::sub(x, x), L::zero());
    x = L::bitAnd(x, finite);
    return L::max(L::min(x, L::set(1.0e6f)), L::set(-1.0e6f));
}

// floorToInt() of each lane, for lanes that are not NaN.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I floorLanes(F x)
{
    x = L::max(L::min(x, L::set(1073741824.0f)), L::set(-1073741824.0f));
    const I i = L::truncate(x);
    // The mask of "float(i) > x" is -1 where the truncation went up.
    return L::add32(i, L::bits(L::greater(L::toFloat(i), x)));
}

// floorLanes() of each lane, and x less its floor: the lanes' own floor
// where the width has one, which gives the very integer the truncation's
// correction gives (every floor of a clamped lane is exact as a float).
template <class Lanes = L>
MTL_LANES_TARGET MTL_ALWAYS_INLINE void floorParts(F x, I& whole, F& part)
{
    if constexpr (requires { Lanes::floor(x); })
    {
        const F down = Lanes::floor(L::max(L::min(x, L::set(1073741824.0f)), L::set(-1073741824.0f)));
        whole = L::truncate(down);
        part = L::sub(x, down);
    }
    else
    {
        whole = floorLanes(x);
        part = L::sub(x, L::toFloat(whole));
    }
}

// Each lane's 32-bit word as the four channels' values in 0..1, channel k
// from byte k: bit for bit the quotients by 255 (see kByteLow).
struct Channels
{
    F c[4];
};

MTL_LANES_TARGET MTL_ALWAYS_INLINE F unorm(I bytes)
{
    const F b = L::toFloat(bytes);
    return L::add(L::mul(b, L::set(kByteHigh)), L::mul(b, L::set(kByteLow)));
}

MTL_LANES_TARGET MTL_ALWAYS_INLINE void decode(I words, Channels& out)
{
    out.c[0] = unorm(L::byteOf<0>(words));
    out.c[1] = unorm(L::byteOf<1>(words));
    out.c[2] = unorm(L::byteOf<2>(words));
    out.c[3] = unorm(L::byteOf<3>(words));
}

// The integer form of the loop's filter, colour product and blend, for
// sprites whose vertex colours are all within 0..1: a channel is a 16-bit
// lane holding its byte b as b * 256, weights and colours are 16-bit
// fractions of 65536 (1 is 65535), a product is the high half of the lanes'
// product, and the result rounds to a byte. It stays within a level of the
// float arithmetic. The pixels' channels fill two registers: in each
// 128-bit half, the first holds that half's pixels 0 and 1, the second
// pixels 2 and 3, each four lanes in the texels' byte order.
MTL_LANES_TARGET MTL_ALWAYS_INLINE void widen(I words, I out[2])
{
    out[0] = L::lowBytes(L::zeroI(), words);
    out[1] = L::highBytes(L::zeroI(), words);
}

// Values of 0..1 as 16-bit fractions in 32-bit lanes (x * 65536, at most 65535).
MTL_LANES_TARGET MTL_ALWAYS_INLINE I fraction(F x)
{
    return L::truncate(L::min(L::max(L::mul(x, L::set(65536.0f)), L::zero()), L::set(65535.0f)));
}

// a * (1 - f) + b * f, as a - a * f + b * f: a itself where b = a or f = 0.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I mix(I a, I b, I f)
{
    return L::add16(L::sub16(a, L::mulHigh16(a, f)), L::mulHigh16(b, f));
}

// The pixels' colours, a register a channel, as fractions in the pixels' lanes.
MTL_LANES_TARGET MTL_ALWAYS_INLINE void colours(const F colour[4], I out[2])
{
    I q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = L::sub32(fraction(colour[c]), L::set32(32768));  // signed, for the packing
    const I flip = L::set16(short(0x8000));
    const I q01 = L::bitXor(L::pack32(q[0], q[1]), flip);
    const I q23 = L::bitXor(L::pack32(q[2], q[3]), flip);
    const I lo = L::low16(q01, q23), hi = L::high16(q01, q23);
    out[0] = L::low16(lo, hi);
    out[1] = L::high16(lo, hi);
}

// Red and blue of every pixel change places.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I swapRedBlue(I s)
{
    return L::shuffle16<_MM_SHUFFLE(3, 0, 1, 2)>(s);
}

// Source-alpha over the target's channels d (b * 256 too): the alpha a * 256
// becomes a * 257, the fraction a / 255 of 65535, and the result is s mixed
// towards d by 1 - that. Alpha 255 gives s itself, and alpha 0 what rounds
// to d's byte, so that blocks of opaque pixels need not read the target and
// blocks of clear ones are left alone.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I over(I s, I d)
{
    I a = L::shuffle16<_MM_SHUFFLE(3, 3, 3, 3)>(s);
    a = L::add16(a, L::right16<8>(a));
    return mix(s, d, L::bitXor(a, L::set32(-1)));
}

// Whether every pixel of the two registers has alpha 255 (opaque) or 0 (clear).
MTL_LANES_TARGET MTL_ALWAYS_INLINE void alphaKinds(I s0, I s1, bool& opaque, bool& clear)
{
    const I lanes = L::halves(_mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1));
    const I a0 = L::bitAnd(s0, lanes), a1 = L::bitAnd(s1, lanes);
    const I top = L::bitAnd(L::set16(short(0xff00)), lanes);
    opaque = L::allSet(L::bitAnd(L::equal16(a0, top), L::equal16(a1, top)));
    clear = L::allClear(L::bitOr(a0, a1));
}

// Two registers of channels as the pixels' bytes, rounded.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I bytes(I s0, I s1)
{
    const I half = L::set16(128);
    return L::packBytes(L::right16<8>(L::addSaturated16(s0, half)), L::right16<8>(L::addSaturated16(s1, half)));
}

// The lanes of the channels whose vertex colours are all 1: their product is
// the sample itself.
MTL_LANES_TARGET MTL_ALWAYS_INLINE I whiteLanes(const bool white[4])
{
    auto m = [&](int c) { return short(white[c] ? -1 : 0); };
    return L::halves(_mm_setr_epi16(m(0), m(1), m(2), m(3), m(0), m(1), m(2), m(3)));
}

MTL_LANES_TARGET MTL_ALWAYS_INLINE I clampLanes(I i, I top)
{
    return L::min32(L::max32(i, L::zeroI()), top);
}

// n pixels (at most a register's) from p, the rest of the lanes zero: by
// a masked read where the width has one, else through a copy.
template <class Lanes = L>
MTL_LANES_TARGET MTL_ALWAYS_INLINE I loadPixels(const uint8_t* p, int n)
{
    if (n == L::n)
        return L::loadI(p);
    if constexpr (requires { Lanes::loadFirst(p, n); })
        return Lanes::loadFirst(p, n);
    alignas(32) uint32_t held[L::n] = {};
    std::memcpy(held, p, size_t(n) * 4);
    return L::loadI(held);
}

// The first n of words' pixels (at most a register's) to p, likewise.
template <class Lanes = L>
MTL_LANES_TARGET MTL_ALWAYS_INLINE void storePixels(uint8_t* p, int n, I words)
{
    if (n == L::n)
    {
        L::storeI(p, words);
        return;
    }
    if constexpr (requires { Lanes::storeFirst(p, n, words); })
    {
        Lanes::storeFirst(p, n, words);
        return;
    }
    alignas(32) uint32_t out[L::n];
    L::storeI(out, words);
    std::memcpy(p, out, size_t(n) * 4);
}

// The coordinates of one block of pixels: texel indices, filter fractions
// and colour, worked out ahead of the texel reads.
struct Block
{
    I ix, iy;
    F fx, fy;
    I qx, qy;  // the integer form's weights: fx and fy as fractions
    F colour[4];
};

// A texture larger than the caches streams from memory, and the texel
// reads, a block at a time, would leave most of the wait to each read: the
// coordinate stage asks for the lines of each block's reads (the texels
// from its lane 0's on, in both rows) a run ahead of them.
// The sprite also asks for the lines of the two texel rows that the next
// pixel row most likely reads at this column (`next`, the texel row a pixel
// row down by its rowStep), a whole row ahead of their reads.
MTL_LANES_TARGET MTL_ALWAYS_INLINE void fetchAhead(const FusedSprite& f, int column, int row, int next)
{
    column = std::clamp(column, 0, f.width - 1);
    // The block's texels reach twice its pixels on (16 at least) at a
    // minification of 2 or so: a line of 16 texels at a time.
    constexpr int kReach = std::max(16, 2 * L::n);
    const size_t rowBytes = size_t(f.width) * 4;
    for (int r : {row, row + 1, next, next + 1})
    {
        const uint8_t* line = f.texels + size_t(std::clamp(r, 0, f.height - 1)) * rowBytes;
        for (int ahead = 0; ahead <= kReach; ahead += 16)
            _mm_prefetch(reinterpret_cast<const char*>(line + size_t(std::min(column + ahead, f.width - 1)) * 4),
                         _MM_HINT_T0);
    }
}

// The texel row a pixel row down from texel place sy, most likely.
MTL_LANES_TARGET MTL_ALWAYS_INLINE int rowBelowOf(const FusedSprite& f, float sy)
{
    const float below = sy + f.rowStep;
    return below >= 0 ? int(std::min(below, float(f.height))) : -1;
}

// rowBelowOf() the texel place sy of lane 0.
MTL_LANES_TARGET MTL_ALWAYS_INLINE int rowBelow(const FusedSprite& f, F sy)
{
    float place = 0;
    const int bits = L::lane0(L::bits(sy));
    std::memcpy(&place, &bits, 4);
    return rowBelowOf(f, place);
}

// Whether a row of n pixels whose edge values start at w and step by d
// keeps whole edge values exact as doubles: its ends (the last block's
// extra pixels included) and a block's step within 2^52.
MTL_LANES_TARGET MTL_ALWAYS_INLINE bool exactEdges(int n, const int64_t w[3], const int64_t d[3])
{
    const int64_t last = int64_t((n + L::n - 1) / L::n) * L::n - 1;
    for (int k = 0; k < 3; ++k)
    {
        const double a = double(w[k]), z = double(w[k]) + double(d[k]) * double(last);
        if (!(std::fabs(a) < kExactEdge && std::fabs(z) < kExactEdge && std::fabs(double(d[k]) * L::n) < kExactEdge))
            return false;
    }
    return true;
}

// The row in two stages over runs of up to kRunPixels: first every block's
// coordinates, then the texel reads, filter and write of each. The reads of
// a block then wait on no arithmetic of the block before, so that the CPU
// overlaps them with it. Each lane runs the operations of the span path
// (interpolation, LinearSpanSampler or sampleNearest, shadeWith and write8)
// in their order, so the bytes are those of one pixel at a time. Fixed: the
// filter, colour and blend in integers (see widen). A run is eight blocks
// of the wider widths: the sixteen-pixel one gains from the longer lead of
// its reads' prefetches.
constexpr int kRunPixels = std::max(64, 8 * L::n);
constexpr int kBlocks = kRunPixels / L::n;

template <bool Linear, BlendKind B, bool Swap, bool Fixed>
MTL_LANES_TARGET void fusedRow(const FusedSprite& f, int x0, int n, int y, int64_t w[3], const int64_t d[3])
{
    const F zero = L::zero(), one = L::set(1.0f);
    const F scale = L::set(255.0f), half = L::set(0.5f);
    const DrawContext& ctx = *f.ctx;
    uint8_t* p = ctx.color + (size_t(y) * ctx.colorWidth + size_t(x0)) * 4;
    const I lastX = L::set32(f.width - 1), lastY = L::set32(f.height - 1);
    const I rowTexels = L::set32(f.width);
    bool exact = exactEdges(n, w, d);
    const D inv = L::setD(f.inv);
    D lo[3], hi[3], step[3];
    for (int k = 0; k < 3; ++k)
    {
        const double base = double(w[k]), dk = double(d[k]);
        lo[k] = L::ramp(base, dk, 0);
        hi[k] = L::ramp(base, dk, L::n / 2);
        step[k] = L::setD(L::n * dk);
    }
    int64_t wi[3] = {w[0], w[1], w[2]};
    // The texels of the last block, kept while the next one reads the same.
    I heldX = L::zeroI(), heldY = L::zeroI();
    bool held = false;
    // The two texel rows that blocks reading a single row last read.
    int heldRow = 0;
    const uint8_t* top = f.texels;
    const uint8_t* bottom = f.texels + (f.height > 1 ? size_t(f.width) * 4 : 0);
    Channels qa = {}, qb = {}, qc = {}, qd = {};
    I ta[2] = {}, tb[2] = {}, tc[2] = {}, td[2] = {};  // the held texels, Fixed
    const bool allWhite = f.white[0] && f.white[1] && f.white[2] && f.white[3];
    const I whiteMask = whiteLanes(f.white);
    // A sprite whose texture column follows the pixel's column alone and
    // whose texture row follows the pixel's row alone: each block's columns
    // and weights across come from the sprite's column table, its row and
    // weight down from the row's first block, worked out in full.
    const bool fromTable = Linear && Fixed && f.columnIx && exact;
    I rowIy = L::zeroI(), rowQy = L::zeroI();
    int rowNext = 0;
    Block blocks[kBlocks];
    for (int run = 0; run < n; run += kRunPixels)
    {
        const int blockCount = std::min(kBlocks, (n - run + L::n - 1) / L::n);
        for (int i = 0; i < blockCount; ++i)
        {
            Block& blk = blocks[i];
            if (fromTable && (run > 0 || i > 0))
            {
                const int at = x0 + run + L::n * i - f.columnFrom;
                blk.ix = L::loadI(f.columnIx + at);
                blk.qx = L::loadI(f.columnWeight + at);
                blk.iy = rowIy, blk.qy = rowQy;
                if (f.prefetch)
                    fetchAhead(f, L::lane0(blk.ix), L::lane0(blk.iy), rowNext);
                continue;
            }
            F b[3];
            if (exact)
            {
                for (int k = 0; k < 3; ++k)
                {
                    b[k] = L::product(lo[k], hi[k], inv);
                    lo[k] = L::addD(lo[k], step[k]);
                    hi[k] = L::addD(hi[k], step[k]);
                }
            }
            else
            {
                alignas(32) float t[3][L::n];
                for (int j = 0; j < L::n; ++j)
                    for (int k = 0; k < 3; ++k)
                        t[k][j] = float(double(wi[k] + d[k] * j) * f.inv);
                for (int k = 0; k < 3; ++k)
                    b[k] = L::load(t[k]), wi[k] += d[k] * L::n;
            }
            F u = L::add(L::add(L::mul(L::set(f.u[0]), b[0]), L::mul(L::set(f.u[1]), b[1])),
                         L::mul(L::set(f.u[2]), b[2]));
            F v = L::add(L::add(L::mul(L::set(f.v[0]), b[0]), L::mul(L::set(f.v[1]), b[1])),
                         L::mul(L::set(f.v[2]), b[2]));
            if (f.tame)
                u = tameLanes(u), v = tameLanes(v);
            if constexpr (Linear)
            {
                const F sx = L::sub(L::mul(u, L::set(f.fwidth)), half);
                const F sy = L::sub(L::mul(v, L::set(f.fheight)), half);
                F fx, fy;
                floorParts(sx, blk.ix, fx);
                floorParts(sy, blk.iy, fy);
                if constexpr (!Fixed)
                    blk.fx = fx, blk.fy = fy;
                else
                {
                    blk.qx = fraction(fx), blk.qy = fraction(fy);
                    rowIy = blk.iy, rowQy = blk.qy;
                }
                if (f.prefetch)
                {
                    rowNext = rowBelow(f, sy);
                    fetchAhead(f, L::lane0(blk.ix), L::lane0(blk.iy), rowNext);
                }
            }
            else
            {
                blk.ix = floorLanes(L::mul(u, L::set(f.fwidth)));
                blk.iy = floorLanes(L::mul(v, L::set(f.fheight)));
                blk.fx = zero, blk.fy = zero;
            }
            // The colour of each lane, channel by channel; a vertex colour of
            // 1 multiplies exactly, so a white channel is the weights' sum alone.
            if (!Fixed || !allWhite)
                for (int c = 0; c < 4; ++c)
                    blk.colour[c] =
                        f.white[c]
                            ? L::add(L::add(b[0], b[1]), b[2])
                            : L::add(L::add(L::mul(L::set(f.colour[0][c]), b[0]), L::mul(L::set(f.colour[1][c]), b[1])),
                                     L::mul(L::set(f.colour[2][c]), b[2]));
        }
        for (int i = 0; i < blockCount; ++i, p += 4 * L::n)
        {
            const Block& blk = blocks[i];
            const I ix = blk.ix, iy = blk.iy;
            const int start = run + L::n * i;
            const bool same = held && L::allSet(L::bitAnd(L::equal32(ix, heldX), L::equal32(iy, heldY)));
            F sample[4];
            if (!same)
            {
                const I one32 = L::set32(1);
                // Byte offsets of the texels: below 2^31, as fusedRowOf checked.
                if (Linear && f.width > 1)
                {
                    // A texel and its right neighbour are side by side: one
                    // 8-byte read takes both, from column ix clamped to
                    // 0..width - 2. Left of the texture both are column 0 (the
                    // pair's first); right of it, both are the last column
                    // (the pair's second).
                    const I first = clampLanes(ix, L::set32(f.width - 2));
                    const F left = L::floats(L::greater32(L::zeroI(), ix));
                    const F right = L::floats(L::greater32(ix, L::set32(f.width - 2)));
                    I t[4];
                    if (L::allSet(L::equal32(iy, L::firstLane(iy))))
                    {
                        // One texel row for every pixel (a sprite that is
                        // not turned): both rows' reads take the same
                        // column offsets.
                        const int row = L::lane0(iy);
                        if (row != heldRow)
                        {
                            const size_t rowBytes = size_t(f.width) * 4;
                            top = f.texels + size_t(std::clamp(row, 0, f.height - 1)) * rowBytes;
                            bottom = f.texels + size_t(std::clamp(row + 1, 0, f.height - 1)) * rowBytes;
                            heldRow = row;
                        }
                        L::rowPairs(top, bottom, first, f.width, t);
                    }
                    else
                    {
                        const I r0 = L::mul32(clampLanes(iy, lastY), rowTexels);
                        const I r1 = L::mul32(clampLanes(L::add32(iy, one32), lastY), rowTexels);
                        L::pairs(f.texels, L::left32<2>(L::add32(r0, first)), t[0], t[1]);
                        L::pairs(f.texels, L::left32<2>(L::add32(r1, first)), t[2], t[3]);
                    }
                    if (L::signs(L::bitOr(left, right)))
                        for (int k = 0; k < 4; k += 2)
                        {
                            const F a = L::floats(t[k]), b = L::floats(t[k + 1]);
                            t[k] = L::bits(L::select(right, a, b));
                            t[k + 1] = L::bits(L::select(left, b, a));
                        }
                    if constexpr (Fixed)
                        widen(t[0], ta), widen(t[1], tb), widen(t[2], tc), widen(t[3], td);
                    else
                        decode(t[0], qa), decode(t[1], qb), decode(t[2], qc), decode(t[3], qd);
                }
                else
                {
                    const I c0 = clampLanes(ix, lastX);
                    const I r0 = L::mul32(clampLanes(iy, lastY), rowTexels);
                    const I first = L::words(f.texels, L::left32<2>(L::add32(r0, c0)));
                    if constexpr (Fixed)
                        widen(first, ta);
                    else
                        decode(first, qa);
                    if constexpr (Linear)
                    {
                        // A texture one texel wide: the neighbour is the texel itself.
                        const I r1 = L::mul32(clampLanes(L::add32(iy, one32), lastY), rowTexels);
                        const I below = L::words(f.texels, L::left32<2>(L::add32(r1, c0)));
                        if constexpr (Fixed)
                        {
                            tb[0] = ta[0], tb[1] = ta[1];
                            widen(below, tc);
                            td[0] = tc[0], td[1] = tc[1];
                        }
                        else
                        {
                            qb = qa;
                            decode(below, qc);
                            qd = qc;
                        }
                    }
                }
                heldX = ix, heldY = iy, held = true;
            }
            const int pixels = n - start < L::n ? n - start : L::n;
            if constexpr (Fixed)
            {
                I c16[2] = {ta[0], ta[1]};
                if constexpr (Linear)
                {
                    I wx[2], wy[2];
                    L::spread(blk.qx, wx), L::spread(blk.qy, wy);
                    for (int h = 0; h < 2; ++h)
                        c16[h] = mix(mix(ta[h], tb[h], wx[h]), mix(tc[h], td[h], wx[h]), wy[h]);
                }
                if (!allWhite)
                {
                    I tint[2];
                    colours(blk.colour, tint);
                    for (int h = 0; h < 2; ++h)
                        c16[h] = L::bitOr(L::bitAnd(whiteMask, c16[h]),
                                          L::bitAndNot(whiteMask, L::mulHigh16(c16[h], tint[h])));
                }
                if constexpr (Swap)
                    c16[0] = swapRedBlue(c16[0]), c16[1] = swapRedBlue(c16[1]);
                // Texels of alpha 255 under colours of alpha 1 filter to
                // alpha 255 (a mix of equal values is that value).
                bool opaque = B != BlendKind::Alpha || f.opaque, clear = false;
                if (B == BlendKind::Alpha && !f.opaque)
                    alphaKinds(c16[0], c16[1], opaque, clear);
                if (clear)  // every pixel stays as it is
                    continue;
                if (!opaque)  // an opaque block is its own source
                {
                    I d16[2];
                    widen(loadPixels(p, pixels), d16);
                    c16[0] = over(c16[0], d16[0]), c16[1] = over(c16[1], d16[1]);
                }
                storePixels(p, pixels, bytes(c16[0], c16[1]));
                continue;
            }
            if constexpr (Linear)
            {
                const F fx = blk.fx, fy = blk.fy;
                const F gx = L::sub(one, fx), gy = L::sub(one, fy);
                for (int c = 0; c < 4; ++c)
                    sample[c] = L::add(L::mul(L::add(L::mul(qa.c[c], gx), L::mul(qb.c[c], fx)), gy),
                                       L::mul(L::add(L::mul(qc.c[c], gx), L::mul(qd.c[c], fx)), fy));
            }
            else
            {
                for (int c = 0; c < 4; ++c)
                    sample[c] = qa.c[c];
            }
            // The product in the target's byte order, clamped.
            F t[4];
            for (int c = 0; c < 4; ++c)
            {
                const int from = Swap && c != 1 && c != 3 ? 2 - c : c;
                t[c] = L::min(L::max(L::mul(sample[from], blk.colour[from]), zero), one);
            }
            I keep = L::zeroI(), dst = L::zeroI();  // keep: lanes that leave their pixel as it is
            if constexpr (B == BlendKind::Alpha)
            {
                const F a = t[3];
                const F none = L::equal(a, zero);
                keep = L::bits(none);
                const F under = L::less(a, one);
                const int partial = L::signs(L::bitAndNot(none, under));
                if (L::signs(none) | partial)
                    dst = loadPixels(p, pixels);
                if (partial)
                {
                    Channels back;
                    decode(dst, back);
                    const F k = L::sub(one, a);
                    for (int c = 0; c < 4; ++c)
                    {
                        const F mixed = L::min(L::max(L::add(L::mul(t[c], a), L::mul(back.c[c], k)), zero), one);
                        t[c] = L::bitOr(L::bitAnd(under, mixed), L::bitAndNot(under, t[c]));
                    }
                }
            }
            I word = L::truncate(L::add(L::mul(t[0], scale), half));
            word = L::bitOr(word, L::left32<8>(L::truncate(L::add(L::mul(t[1], scale), half))));
            word = L::bitOr(word, L::left32<16>(L::truncate(L::add(L::mul(t[2], scale), half))));
            word = L::bitOr(word, L::left32<24>(L::truncate(L::add(L::mul(t[3], scale), half))));
            if constexpr (B == BlendKind::Alpha)
                word = L::bitOr(L::bitAnd(keep, dst), L::bitAndNot(keep, word));
            storePixels(p, pixels, word);
        }
    }
}

// The column table of a sprite whose texture column follows the pixel's
// column alone (every vertex of a texture coordinate across other than 0
// has an upright edge opposite it, so its weight is the same on every row):
// for n pixels (a whole number of registers) from the row's first, of a
// row whose edge values w and steps d are exact, the texel column and the
// integer form's weight across, each as fusedRow works them out.
MTL_LANES_TARGET void columnTable(const FusedSprite& f, int n, const int64_t w[3], const int64_t d[3], int32_t* ix,
                                  int32_t* weight)
{
    const D inv = L::setD(f.inv);
    D lo[3], hi[3], step[3];
    for (int k = 0; k < 3; ++k)
    {
        const double base = double(w[k]), dk = double(d[k]);
        lo[k] = L::ramp(base, dk, 0);
        hi[k] = L::ramp(base, dk, L::n / 2);
        step[k] = L::setD(L::n * dk);
    }
    const F half = L::set(0.5f);
    for (int i = 0; i < n; i += L::n)
    {
        F b[3];
        for (int k = 0; k < 3; ++k)
        {
            b[k] = L::product(lo[k], hi[k], inv);
            lo[k] = L::addD(lo[k], step[k]);
            hi[k] = L::addD(hi[k], step[k]);
        }
        const F u = L::add(L::add(L::mul(L::set(f.u[0]), b[0]), L::mul(L::set(f.u[1]), b[1])),
                           L::mul(L::set(f.u[2]), b[2]));
        const F sx = L::sub(L::mul(u, L::set(f.fwidth)), half);
        const I c = floorLanes(sx);
        L::storeI(ix + i, c);
        L::storeI(weight + i, fraction(L::sub(sx, L::toFloat(c))));
    }
}

// A row of the integer form whose every pixel samples one texel word (a
// texture of a single value under white vertex colours), already in the
// target's byte order: the filter of equal texels gives the texel itself,
// which is the row's colour, stored or blended over the target block by
// block as the loop does, so the bytes are the loop's.
template <BlendKind B>
MTL_LANES_TARGET void constantRow(uint8_t* p, int n, uint32_t word)
{
    const uint32_t alpha = word >> 24;
    if (B == BlendKind::Alpha && alpha == 0)
        return;
    const I s = L::set32(int(word));
    if (B != BlendKind::Alpha || alpha == 255)
    {
        for (int start = 0; start < n; start += L::n, p += 4 * L::n)
            storePixels(p, std::min(L::n, n - start), s);
        return;
    }
    I s16[2];
    widen(s, s16);
    for (int start = 0; start < n; start += L::n, p += 4 * L::n)
    {
        const int pixels = std::min(L::n, n - start);
        I d16[2];
        widen(loadPixels(p, pixels), d16);
        storePixels(p, pixels, bytes(over(s16[0], d16[0]), over(s16[1], d16[1])));
    }
}

#ifndef MTL_LANES_ROWS_ONLY
// The channels the loop reads from eight texels' words.
MTL_LANES_TARGET void channelsOf(const uint32_t words[8], float channels[4][8])
{
    for (int part = 0; part < 8; part += L::n)
    {
        Channels q;
        decode(L::loadI(words + part), q);
        for (int c = 0; c < 4; ++c)
            L::store(channels[c] + part, q.c[c]);
    }
}
#endif

// The copy path's n texels with red and blue changing places, a register of
// pixels at a time, the last fewer through loadPixels and storePixels.
MTL_LANES_TARGET void swapCopies(const uint8_t* src, uint8_t* dst, size_t n)
{
    const I greenAlpha = L::set32(int(0xff00ff00u)), low = L::set32(0xff);
    for (size_t done = 0; done < n; done += L::n, src += 4 * L::n, dst += 4 * L::n)
    {
        const int pixels = int(std::min(n - done, size_t(L::n)));
        const I s = loadPixels(src, pixels);
        const I red = L::bitAnd(L::right32<16>(s), low), blue = L::left32<16>(L::bitAnd(s, low));
        storePixels(dst, pixels, L::bitOr(L::bitAnd(s, greenAlpha), L::bitOr(red, blue)));
    }
}

// Source-alpha over in integers for the copy path's n pixels, a register at
// a time (the last fewer through loadPixels and storePixels, whose missing
// lanes are clear): s a + d (255 - a) + 127 stays below 65536, and
// (x + 1 + ((x + 1) >> 8)) >> 8 is x / 255 for every such x, so the bytes
// are those of (s a + d (255 - a) + 127) / 255 over single pixels. Registers
// of texels of alpha 0 leave their pixels as they are: (255 d + 127) / 255
// is d.
MTL_LANES_TARGET void blendCopies(const uint8_t* src, uint8_t* dst, size_t n, bool swap)
{
    const I alphaBytes = L::set32(int(0xff000000u));
    const I full = L::set16(255), bias = L::set16(128);
    for (size_t done = 0; done < n; done += L::n, src += 4 * L::n, dst += 4 * L::n)
    {
        const int pixels = int(std::min(n - done, size_t(L::n)));
        const I s = loadPixels(src, pixels);
        if (L::allClear(L::bitAnd(s, alphaBytes)))
            continue;
        const I d = loadPixels(dst, pixels);
        I halves[2];
        for (int h = 0; h < 2; ++h)
        {
            I sh = h ? L::highBytes(s, L::zeroI()) : L::lowBytes(s, L::zeroI());
            const I dh = h ? L::highBytes(d, L::zeroI()) : L::lowBytes(d, L::zeroI());
            if (swap)
                sh = swapRedBlue(sh);
            const I a = L::shuffle16<_MM_SHUFFLE(3, 3, 3, 3)>(sh);
            const I x = L::add16(L::add16(L::mulLow16(sh, a), L::mulLow16(dh, L::sub16(full, a))), bias);
            halves[h] = L::right16<8>(L::add16(x, L::right16<8>(x)));
        }
        storePixels(dst, pixels, L::packBytes(halves[0], halves[1]));
    }
}
