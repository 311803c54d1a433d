// Layer ranges (clip rectangles, scales, hidden ranges), the stencil state
// stack, and the sprites drawn through the stencil or through render passes.
#include "graphics/render/LayerPasses.h"

#include "core/Assert.h"
#include "core/CriticalSection.h"
#include "graphics/2d/SSI/SSISpriteDefault.h"
#include "graphics/2d/SSI/SSISpriteStencil.h"
#include "graphics/2d/Sprite.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Render.h"
#include "graphics/render/RenderCommandBuffer.h"
#include "graphics/render/Texture.h"

#include <algorithm>

namespace
{
// These values are the func and op codes stored in StencilState and handed to setStencilFunc.
constexpr int32_t kStencilAlways = 0;
constexpr int32_t kStencilEqual = 1;
constexpr int32_t kStencilKeep = 0;
constexpr int32_t kStencilIncrement = 1;
constexpr int32_t kStencilDecrement = 2;
// A reference of 255 stands for the stack depth.
constexpr int32_t kStencilDepth = 255;

constexpr int32_t kBlendCopy = 6;
constexpr int32_t kBlendMaskAlpha = 7;
constexpr int32_t kBlendMultiplyAlpha = 8;
constexpr int32_t kBlendMasked = 9;
constexpr int32_t kBlendMaskedAdditive = 10;

// Texture codes of render pass records: 0 the main target, 1 the layer's own
// texture, 2 and 3 the two off-screen targets (the order of `textures` below).
constexpr uint8_t kPassOwnTexture = 1;
// Both the size of the two arrays in drawBatchWithPasses and the bound its codes are checked
// against, so a new code needs an entry in each array.
constexpr uint8_t kPassCodes = 4;

const uint8_t kTransparent[4] = {0, 0, 0, 0};

// Erases the first entry with this id and keeps the order of the others. One match is enough,
// since the ids of a list come from a counter that only grows. An unknown id changes nothing and
// gives false.
template <class Entry>
bool removeById(std::vector<Entry>& list, int32_t id)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->id == id)
        {
            list.erase(it);
            return true;
        }
    return false;
}

// Sorts indices rather than entries, so the registered list keeps its order. std::sort is not
// stable: entries with the same minLayer may come out in either order.
template <class Entry>
void sortIndicesByMinLayer(std::vector<uint32_t>& indices, const std::vector<Entry>& entries)
{
    indices.clear();
    for (uint32_t i = 0; i < entries.size(); ++i)
        indices.push_back(i);
    std::sort(indices.begin(), indices.end(),
              [&entries](uint32_t a, uint32_t b) { return entries[a].minLayer < entries[b].minLayer; });
}

// Gives the wrap code of one axis: 1 repeat, 2 mirror, 0 neither. Repeat wins when both flags are
// set.
uint8_t wrapOf(const Sprite* sprite, unsigned int repeat, unsigned int mirror)
{
    if (sprite->hasFlag(repeat))
        return 1;
    return sprite->hasFlag(mirror) ? 2 : 0;
}

// The positions of the two triangles V0 V1 V2, V2 V1 V3 of a quad.
void quadPositions(const SpriteCorners& corners, float out[12])
{
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
    {
        out[i * 2] = corners.xy[order[i] * 2];
        out[i * 2 + 1] = corners.xy[order[i] * 2 + 1];
    }
}

// Maps a logical screen position into the texture coordinates of a render
// target that holds the screen at its wanted size.
void screenToTarget(float x, float y, const Vec2& origin, const Vec2& screen, const Texture* source, bool flipV,
                    float& u, float& v)
{
    // The wanted size is the part of the texture in use, the backing size the whole of it. With a
    // screen 1000 wide, wanted 500 and backing 512, x = 1000 from the origin gives u = 1000 * 0.5
    // / 512 = 500 / 512. The flip mirrors v inside the used part, not inside the whole texture.
    const float wantedW = float(source->getRTWantedWidth()), wantedH = float(source->getRTWantedHeight());
    const float backingW = float(source->getWidth()), backingH = float(source->getHeight());
    u = (x - origin.x) * (wantedW / screen.x) / backingW;
    v = (y - origin.y) * (wantedH / screen.y) / backingH;
    if (flipV)
        v = wantedH / backingH - v;
}
}  // namespace

// --- registration ---

int32_t Render::addLayerPass(int32_t minLayer, int32_t maxLayer, const float rect[4], int32_t screenSpace)
{
    // Clip ids start at 0, so a caller must test for -1 and not for zero; the ids of scales and
    // hidden ranges start at 1.
    CriticalSectionLock lock(mMutex);
    if (minLayer > maxLayer)
    {
        ZYR_REPORT("minLayer > maxLayer!");
        return -1;
    }
    if (!ZYR_CHECK(rect))
        return -1;
    const int32_t id = mLayerPasses.nextClipId++;
    mLayerPasses.clipPasses.push_back({id, minLayer, maxLayer, {rect[0], rect[1], rect[2], rect[3]}, screenSpace});
    return id;
}

void Render::removeLayerPass(int32_t id)
{
    CriticalSectionLock lock(mMutex);
    removeById(mLayerPasses.clipPasses, id);
}

int32_t Render::addLayerScale(int32_t minLayer, int32_t maxLayer, float scale)
{
    CriticalSectionLock lock(mMutex);
    if (minLayer > maxLayer)
    {
        ZYR_REPORT("minLayer > maxLayer!");
        return -1;
    }
    const int32_t id = mLayerPasses.nextScaleId++;
    mLayerPasses.scales.push_back({id, minLayer, maxLayer, scale});
    return id;
}

void Render::removeLayerScale(int32_t id)
{
    CriticalSectionLock lock(mMutex);
    removeById(mLayerPasses.scales, id);
}

bool Render::setLayerScale(int32_t id, float scale)
{
    CriticalSectionLock lock(mMutex);
    for (LayerScale& entry : mLayerPasses.scales)
        if (entry.id == id)
        {
            entry.scale = scale;
            return true;
        }
    return false;
}

// Works from the registered list and not from the frame's walk, so layers can be asked for in any
// order.
float Render::getLayerScale(int32_t layer)
{
    CriticalSectionLock lock(mMutex);
    return layerScaleProduct(layer);
}

// Takes no lock itself; getLayerScale holds the mutex around it. Overlapping ranges multiply: with
// 2 on layers 0 to 10 and 0.5 on 5 to 20, layer 3 gives 2, layer 7 gives 1 and layer 30 the
// neutral 1.
float Render::layerScaleProduct(int32_t layer) const
{
    float product = 1;
    for (const LayerScale& entry : mLayerPasses.scales)
        if (layer >= entry.minLayer && layer <= entry.maxLayer)
            product *= entry.scale;
    return product;
}

int32_t Render::addHiddenLayers(int32_t minLayer, int32_t maxLayer)
{
    CriticalSectionLock lock(mMutex);
    if (minLayer > maxLayer)
    {
        ZYR_REPORT("minLayer > maxLayer!");
        return -1;
    }
    const int32_t id = mLayerPasses.nextHiddenId++;
    mLayerPasses.hidden.push_back({id, minLayer, maxLayer});
    // mergeHiddenLayers leaves a filled merged list alone, so without this clear the new range
    // would never take effect.
    mLayerPasses.merged.clear();
    return id;
}

void Render::removeHiddenLayers(int32_t id)
{
    CriticalSectionLock lock(mMutex);
    removeById(mLayerPasses.hidden, id);
    mLayerPasses.merged.clear();
}

// --- the frame's walk ---

void Render::mergeHiddenLayers()
{
    std::vector<HiddenLayerRange>& merged = mLayerPasses.merged;
    if (mLayerPasses.hidden.empty() || !merged.empty())
        return;
    // Works on a copy, because the registered ranges must keep their own bounds and ids for
    // removeHiddenLayers.
    std::vector<HiddenLayerRange> rest = mLayerPasses.hidden;
    while (!rest.empty())
    {
        auto lowest =
            std::min_element(rest.begin(), rest.end(), [](const HiddenLayerRange& a, const HiddenLayerRange& b) {
                return a.minLayer < b.minLayer;
            });
        HiddenLayerRange taken = *lowest;
        rest.erase(lowest);
        // Absorbing one range may reach the start of another: scan again.
        bool absorbed = true;
        while (absorbed)
        {
            absorbed = false;
            for (auto it = rest.begin(); it != rest.end();)
            {
                // With ranges 1-5, 7-12 and 4-8 in that order, the first scan starting from 1-5
                // passes over 7-12, then absorbs 4-8 and reaches 8; the second scan absorbs 7-12
                // and gives 1-12. Ranges that merely adjoin, such as 1-5 and 6-9, stay separate,
                // which isLayerHidden handles as well.
                if (it->minLayer >= taken.minLayer && it->minLayer <= taken.maxLayer)
                {
                    taken.maxLayer = std::max(taken.maxLayer, it->maxLayer);
                    it = rest.erase(it);
                    absorbed = true;
                }
                else
                    ++it;
            }
        }
        merged.push_back(taken);
    }
}

// Sets the walk back to the lowest layer. mergeHiddenLayers has to run before it, as the hidden
// cursor starts at 0 or -1 depending on whether merged has entries. The pending lists hold
// indices, so they fit the registered lists only as long as those keep their order.
void Render::beginLayerPasses()
{
    LayerPassWork& work = mRS.passes;
    sortIndicesByMinLayer(work.pendingClips, mLayerPasses.clipPasses);
    sortIndicesByMinLayer(work.pendingScales, mLayerPasses.scales);
    work.hiddenIndex = mLayerPasses.merged.empty() ? -1 : 0;
}

// The cursor only moves forward, so layers must be asked for in ascending order. With merged
// ranges 2-4 and 8-9, layer 3 is hidden, layer 5 moves the cursor to the second range and is
// visible, and layer 10 sets it to -1, which ends the search for the rest of the walk.
bool Render::isLayerHidden(int32_t layer)
{
    int32_t& index = mRS.passes.hiddenIndex;
    const std::vector<HiddenLayerRange>& merged = mLayerPasses.merged;
    while (index >= 0 && layer > merged[size_t(index)].maxLayer)
        index = size_t(index) + 1 < merged.size() ? index + 1 : -1;
    return index >= 0 && layer >= merged[size_t(index)].minLayer;
}

// Brings the frame's scale up to the given layer, which must not be lower than that of the call
// before. With 2 on layers 0 to 10 and 0.5 on 5 to 20, layer 0 gives 2, layer 7 gives 1 and layer
// 12 gives 0.5.
void Render::updateLayerScales(int32_t layer)
{
    LayerPassWork& work = mRS.passes;
    const std::vector<LayerScale>& scales = mLayerPasses.scales;
    bool changed = false;
    while (!work.activeScales.empty() && scales[work.activeScales.front()].maxLayer < layer)
    {
        work.activeScales.erase(work.activeScales.begin());
        changed = true;
    }
    while (!work.pendingScales.empty() && scales[work.pendingScales.front()].minLayer <= layer)
    {
        const uint32_t index = work.pendingScales.front();
        work.pendingScales.erase(work.pendingScales.begin());
        // The range began and ended between two visited layers, so it never comes into force.
        if (scales[index].maxLayer < layer)
            continue;
        // Keeps the list ascending by maxLayer, so the loop above needs to look only at the front
        // to find the ranges that have ended.
        const auto at =
            std::upper_bound(work.activeScales.begin(), work.activeScales.end(), index,
                             [&scales](uint32_t a, uint32_t b) { return scales[a].maxLayer < scales[b].maxLayer; });
        work.activeScales.insert(at, index);
        changed = true;
    }
    // The product is rebuilt from the scales in force rather than divided by
    // the ones that end, so a scale of 0 cannot poison the layers above it.
    if (!changed)
        return;
    float product = 1;
    for (uint32_t index : work.activeScales)
        product *= scales[index].scale;
    mFrameView.layerScale = product;
}

// Turns the start and end of clip ranges into clip commands placed among the sprite commands: 1
// pushes a rectangle, 0 takes it back. Ended ranges are taken back before new ones are pushed.
// executeClip later replays both kinds on the stencil.
void Render::updateClipPasses(int32_t layer)
{
    LayerPassWork& work = mRS.passes;
    while (!work.activeClips.empty() && work.activeClips.front().maxLayer < layer)
    {
        const ActiveClipRect& active = work.activeClips.front();
        RenderCommand& command = mCommands->obtainClip();
        command.clip = {0, active.rect[0], active.rect[1], active.rect[2], active.rect[3]};
        work.activeClips.erase(work.activeClips.begin());
    }
    const std::vector<LayerClipPass>& passes = mLayerPasses.clipPasses;
    while (!work.pendingClips.empty() && passes[work.pendingClips.front()].minLayer <= layer)
    {
        const uint32_t index = work.pendingClips.front();
        work.pendingClips.erase(work.pendingClips.begin());
        const LayerClipPass& pass = passes[index];
        if (pass.maxLayer < layer)
            continue;
        ActiveClipRect active{index, pass.maxLayer, {pass.rect[0], pass.rect[1], pass.rect[2], pass.rect[3]}};
        if (pass.screenSpace)
        {
            // The view origin is added to the copy once. The command that ends the clip uses this
            // stored rectangle, so it covers the same area as the one that began it.
            active.rect[0] += mFrameView.origin.x;
            active.rect[1] += mFrameView.origin.y;
        }
        work.activeClips.push_back(active);
        // Rectangles may end in another order than they began. That works because the stencil
        // counts how many rectangles cover a pixel, and each end lowers the count over its own
        // area only.
        std::sort(work.activeClips.begin(), work.activeClips.end(),
                  [](const ActiveClipRect& a, const ActiveClipRect& b) { return a.maxLayer < b.maxLayer; });
        RenderCommand& command = mCommands->obtainClip();
        command.clip = {1, active.rect[0], active.rect[1], active.rect[2], active.rect[3]};
    }
}

bool Render::isInsideClipRects(const SpriteQuad& quad) const
{
    for (const ActiveClipRect& active : mRS.passes.activeClips)
    {
        const float* r = active.rect;
        // Rejects a quad only when it lies wholly beyond one side of some active rectangle.
        // Touching edges pass, and a quad that is partly outside passes too, since the stencil
        // cuts it.
        if (quad.min.x > r[0] + r[2] || quad.min.y > r[1] + r[3] || quad.max.x < r[0] || quad.max.y < r[1])
            return false;
    }
    return true;
}

// --- stencil state stack ---

void Render::pushStencilState()
{
    // The first entry switches the stencil test on; later ones copy the top. Neither path calls
    // setStencilFunc, so callers follow with setStencilState, as the three callers here do.
    std::vector<StencilState>& stack = mRS.stencilStateStack;
    if (stack.empty())
    {
        setStencilEnabled(true);
        stack.push_back({kStencilAlways, kStencilKeep, 1});
    }
    else
        stack.push_back(stack.back());
}

void Render::setStencilState(int32_t func, int32_t op, int32_t ref)
{
    if (!ZYR_CHECK(!mRS.stencilStateStack.empty()))
        return;
    StencilState& top = mRS.stencilStateStack.back();
    top.func = func;
    top.op = op;
    // kStencilDepth is replaced by the stack size at this moment: with two entries the stored
    // reference is 2. The resolved number is kept, so popStencilState can apply it again
    // unchanged.
    top.ref = ref == kStencilDepth ? uint8_t(mRS.stencilStateStack.size()) : uint8_t(ref);
    setStencilFunc(top.func, top.ref, top.op);
}

void Render::popStencilState()
{
    if (!ZYR_CHECK(!mRS.stencilStateStack.empty()))
        return;
    std::vector<StencilState>& stack = mRS.stencilStateStack;
    stack.pop_back();
    // The entry below becomes current again and must be sent to the back end; with none left the
    // test goes off altogether.
    if (stack.empty())
        setStencilEnabled(false);
    else
        setStencilFunc(stack.back().func, stack.back().ref, stack.back().op);
}

// --- commands drawn through the stencil ---

void Render::executeClip(const RenderCommand& command, const Matrix4& matrix)
{
    // Returns before touching the stack, so without the stencil shader neither the push nor the
    // pop of a clip changes it.
    if (!mSSIStencil)
        return;
    const RenderCommand::Clip& clip = command.clip;
    if (clip.push)
    {
        pushStencilState();
        // Each push adds 1 over its rectangle. With two clips in force the count is 2 only where
        // they overlap, and the equal test against depth 2 lets only that area through.
        setStencilState(kStencilAlways, kStencilIncrement, kStencilDepth);
    }
    else
        setStencilState(kStencilAlways, kStencilDecrement, kStencilDepth);

    const float x0 = clip.x, y0 = clip.y, x1 = clip.x + clip.width, y1 = clip.y + clip.height;
    const float positions[12] = {x0, y0, x1, y0, x0, y1, x0, y1, x1, y0, x1, y1};
    // Only the stencil counts may change here; with the colour channels on, the rectangle itself
    // would show.
    setColorMask(false, false, false, false);
    drawVertices(mSSIStencil, matrix, positions, 6, Mesh::ptTriangles);
    setColorMask(true, true, true, true);

    // After a push, the following sprites are tested against the new depth. After a pop, the count
    // is already lowered, and the outer entry's test comes back.
    if (clip.push)
        setStencilState(kStencilEqual, kStencilKeep, kStencilDepth);
    else
        popStencilState();
}

// Draws a sprite batch through a mask sprite in three stages, using the target's alpha as scratch
// space and one extra stencil level to limit the area. The stack, the stencil counts and the
// colour mask must be back in place at the end, since the commands after it rely on them.
void Render::drawBatchWithMask(RenderCommand& command, const Matrix4& matrix)
{
    if (!mSSIStencil)
        return;
    RenderCommand::DrawSprite& ds = command.drawSprite;
    ZYR_FATAL_CHECK(ds.mask && ds.mask->hasFlag(SPRITE_FLAG_IS_MASK));
    Sprite* mask = ds.mask;
    SpriteQuad maskQuad;
    if (!computeSpriteQuad(maskQuad, mask, true))
        return;
    float rect[4];
    ds.corners.bounds(rect);
    // Where the mask and the batch's bounds do not meet, nothing of the batch could show, so it
    // returns before any state is changed.
    if (maskQuad.min.x > rect[0] + rect[2] || maskQuad.max.x < rect[0] || maskQuad.min.y > rect[1] + rect[3] ||
        maskQuad.max.y < rect[1])
        return;
    SpriteShaderInfo* const spriteInfo = ds.shaderInfo ? ds.shaderInfo : mSSIDefault;
    SpriteShaderInfo* const maskInfo = mask->getShaderInfo() ? mask->getShaderInfo() : mSSIDefault;

    // The mask's alpha into the target's alpha, counting the mask's area in the stencil.
    pushStencilState();
    // The level adds to the clips already in force. Inside one clip the mask raises the count from
    // 1 to 2, outside it from 0 to 1, so the test for depth 2 below passes only inside both.
    setStencilState(kStencilAlways, kStencilIncrement, kStencilDepth);
    setColorMask(false, false, false, true);
    setTexture(maskQuad.texture, 0);
    applyTextureFilter(mask->hasFlag(SPRITE_FLAG_NEAREST) ? 1 : 0,
                       mask->hasFlag(SPRITE_FLAG_NEAREST_UNLESS_SHAKING) ? 1 : 0);
    applyTextureWrap(wrapOf(mask, SPRITE_FLAG_WRAP_S_REPEAT, SPRITE_FLAG_WRAP_S_MIRROR),
                     wrapOf(mask, SPRITE_FLAG_WRAP_T_REPEAT, SPRITE_FLAG_WRAP_T_MIRROR));
    applyBlendMode(kBlendMaskAlpha);
    SpriteVertex maskVertices[6];
    writeQuadVertices(maskVertices, maskQuad.corners);
    drawVertices(maskInfo, matrix, maskVertices, 6, Mesh::ptTriangles);

    // Inside the mask: the target's alpha times the sprite's, then the
    // sprite's colour weighted by that alpha.
    setStencilState(kStencilEqual, kStencilKeep, kStencilDepth);
    setColorMask(false, false, false, true);
    applyCommandState(ds.texture, ds.filterMin, ds.filterMag, ds.wrapS, ds.wrapT, kBlendMultiplyAlpha);
    drawVertices(spriteInfo, matrix, mCommands->getDrawVertices(ds), ds.vertsCount, Mesh::ptTriangles);
    setColorMask(true, true, true, true);
    // Of the sprite's own blend modes only 1 is told apart, and it takes the additive variant; the
    // others share kBlendMasked.
    applyCommandState(ds.texture, ds.filterMin, ds.filterMag, ds.wrapS, ds.wrapT,
                      ds.blendMode == 1 ? kBlendMaskedAdditive : kBlendMasked);
    drawVertices(spriteInfo, matrix, mCommands->getDrawVertices(ds), ds.vertsCount, Mesh::ptTriangles);

    // Opaque alpha and the stencil back over the mask's area.
    setStencilState(kStencilAlways, kStencilDecrement, kStencilDepth);
    setColorMask(false, false, false, true);
    applyBlendMode(kBlendCopy);
    float positions[12];
    // The same corners as the mask drawn above, so each pixel that was counted up is counted down
    // again.
    quadPositions(maskQuad.corners, positions);
    drawVertices(mSSIStencil, matrix, positions, 6, Mesh::ptTriangles);
    popStencilState();
    setColorMask(true, true, true, true);
}

// --- render pass lists ---

void Render::applyPassState(Texture* source, const RenderCommand::DrawSprite& ds, uint8_t filter, uint8_t blend)
{
    setTexture(source, 0);
    applyTextureFilter(filter, filter);
    // Codes above 2 are no wrap mode, and the wrap set before stays in force.
    if (ds.wrapS <= 2 && ds.wrapT <= 2)
        applyTextureWrap(ds.wrapS, ds.wrapT);
    applyBlendMode(blend);
}

// Runs the sprite's linked list of passes, each reading one texture and writing another, so the
// result of one pass can be the source of a later one. It ends with the main target bound again
// for the commands that follow.
void Render::drawBatchWithPasses(RenderCommand& command, const Matrix4& matrix)
{
    RenderCommand::DrawSprite& ds = command.drawSprite;
    ZYR_FATAL_CHECK(ds.pass);
    Texture* const textures[kPassCodes] = {mMainRT, ds.texture, mOffscreenRT1, mOffscreenRT2};
    // The main target already holds the frame drawn so far and is never cleared here. The others
    // are cleared at the first pass that writes them, and later passes blend onto that result.
    bool clearFirst[kPassCodes] = {false, true, true, true};

    // Passes read and write whole targets: clip rectangles do not apply.
    const bool pushed = !mRS.stencilStateStack.empty();
    if (pushed)
    {
        pushStencilState();
        // An entry that lets everything through suspends the clips without losing them; the pop
        // after the loop applies the earlier test again. With an empty stack the test is already
        // off.
        setStencilState(kStencilAlways, kStencilKeep, kStencilDepth);
    }
    const Vec2 origin = mFrameView.origin;
    const Vec2 screen = getScreenSize();
    const bool flipV = getApi() == 0;
    for (const SpriteRenderPass* pass = ds.pass; pass; pass = pass->next)
    {
        if (!ZYR_CHECK_MSG(pass->source < kPassCodes && pass->destination < kPassCodes,
                           "Unknown render pass texture code %d -> %d", pass->source, pass->destination))
            continue;
        Texture* const source = textures[pass->source];
        if (!ZYR_CHECK(source))
            continue;
        if (pass->destination == kPassOwnTexture)
        {
            drawToRenderTarget(ds.texture, command, source, *pass,
                               clearFirst[kPassOwnTexture] ? kTransparent : nullptr);
            clearFirst[kPassOwnTexture] = false;
            continue;
        }
        Texture* const target = textures[pass->destination];
        const bool clear = clearFirst[pass->destination];
        clearFirst[pass->destination] = false;
        // The first write to an off-screen target copies, whatever blend mode the pass names.
        const uint8_t blend = clear ? uint8_t(kBlendCopy) : pass->blendMode;

        ZYR_FATAL_CHECK(ds.vertsCount == 6);
        // A copy: the stored vertices keep the sprite's own coordinates for later passes.
        SpriteVertex vertices[6];
        std::copy_n(mCommands->getDrawVertices(ds), 6, vertices);
        // A source other than the sprite's own texture holds a picture of the screen, so its
        // coordinates must follow from where each vertex lies on screen.
        if (pass->source != kPassOwnTexture)
            for (SpriteVertex& v : vertices)
                screenToTarget(v.x, v.y, origin, screen, source, flipV, v.u, v.v);

        setRenderTarget(target, clear, kTransparent);
        applyPassState(source, ds, pass->filter, blend);
        // The pass's shader comes first, then the sprite's, then the default. drawToRenderTarget
        // goes straight from the pass's shader to the default.
        SpriteShaderInfo* info = pass->shaderInfo ? pass->shaderInfo : ds.shaderInfo;
        drawVertices(info ? info : mSSIDefault, matrix, vertices, 6, Mesh::ptTriangles);
    }
    if (pushed)
        popStencilState();
    setRenderTarget(mMainRT, false, nullptr);
}

// Fills the whole of target from the part of source that lies under the command's bounds on
// screen. A non-null rgba means that the target is cleared to that colour first and that the
// pass's blend mode gives way to a copy.
void Render::drawToRenderTarget(Texture* target, const RenderCommand& command, Texture* source,
                                const SpriteRenderPass& pass, const uint8_t* rgba)
{
    if (!target || !Texture::isRT(target))
    {
        ZYR_REPORT("Attempt to draw to non RT texture!");
        return;
    }
    const float w = float(target->getRTWantedWidth()), h = float(target->getRTWantedHeight());
    // The size divides below, both in the mapping and in the projection, so zero must not get
    // through.
    if (w == 0 || h == 0)
    {
        ZYR_REPORT("Attempt to draw to RT texture with invalid size!");
        return;
    }
    const uint8_t blend = rgba ? uint8_t(kBlendCopy) : pass.blendMode;
    setRenderTarget(target, rgba != nullptr, rgba);

    // The target's whole area samples the source where the command lies on screen.
    const RenderCommand::DrawSprite& ds = command.drawSprite;
    const Vec2 origin = mFrameView.origin;
    const Vec2 screen = getScreenSize();
    const bool flipV = getApi() == 0;
    const float corners[6][2] = {{0, 0}, {w, 0}, {0, h}, {0, h}, {w, 0}, {w, h}};
    float rect[4];
    ds.corners.bounds(rect);
    SpriteVertex vertices[6];
    for (int i = 0; i < 6; ++i)
    {
        SpriteVertex& v = vertices[i];
        v = {corners[i][0], corners[i][1], 0, 0, 1, 1, 1, 1};
        // Scales target pixels to the bounds: with w 100 and bounds starting at 300 with width 50,
        // the corner x = 100 lands at 300 + 100 * 0.5 = 350.
        const float px = rect[0] + v.x * (rect[2] / w);
        const float py = rect[1] + v.y * (rect[3] / h);
        screenToTarget(px, py, origin, screen, source, flipV, v.u, v.v);
    }
    Matrix4 ortho;
    ortho.m[0][0] = 2 / w;
    ortho.m[3][0] = -1;
    // With a nonzero api y = 0 maps to 1 and y = h to -1, with api 0 the other way round. The
    // signs are opposite to those in makeFinalQuad, so the two cannot share one projection.
    ortho.m[1][1] = getApi() != 0 ? -2 / h : 2 / h;
    ortho.m[3][1] = getApi() != 0 ? 1 : -1;

    applyPassState(source, ds, pass.filter, blend);
    drawVertices(pass.shaderInfo ? pass.shaderInfo : mSSIDefault, ortho, vertices, 6, Mesh::ptTriangles);
}
