#pragma once

#include "graphics/render/FrameStats.h"
#include "graphics/render/Internal/FinalQuad.h"
#include "graphics/render/LayerPasses.h"
#include "graphics/render/Matrix4.h"
#include "graphics/render/RenderCommand.h"
#include "graphics/render/View.h"
#include "common/SimpleArray.h"
#include "math/Vec2.h"

#include <climits>
#include <cstddef>
#include <cstdint>

struct CriticalSection;
class Entity;
class Mesh;
class RenderCommandBatcher;
class RenderCommandBuffer;
class Sprite;
class SpriteShaderInfo;
class Shader;
class SSISpriteDefault;
class SSISpriteStencil;
class Texture;

// The engine's renderer: one process-wide instance made by Render::init and
// deleted by Render::shutdown. It owns the three render targets, the screen
// size and its scale coefficients, the frame flow (begin, draw, end), the
// render-state cache that spares the back end redundant changes, the frame
// statistics and the two view holders. Every sprite is drawn into the main
// render target "_MainRT", which the frame's last step draws onto the screen
// as one quad, so its size sets the rendering resolution. The graphics API
// work sits behind the virtual operations of a back end (RenderMT).
class Render
{
public:
    static constexpr uint32_t kTextureUnits = 8;

    // Starts the graphics modules with the back end of `api` (1 = Metal).
    // Refused with an instance present or for an unknown api.
    static bool init(int32_t api);
    static void shutdown();
    // No lock.
    static Render* get();

    // Logical screen size: the hardware size times hwScreenSizeCoef.
    Vec2 getScreenSize();
    void setScale(float coef);
    float getScale();
    int32_t getHwScreenWidth();
    int32_t getHwScreenHeight();
    View3D* getView3D() { return &mView3D; }
    View2D* getView2D() { return &mView2D; }
    // No lock: the shaker writes it.
    void setShaking(int32_t shaking) { mShaking = shaking; }
    int32_t getShaking() const { return mShaking; }
    void setSplitLayer(int32_t layer);
    int32_t getSplitLayer();
    Texture* getMainRT() const { return mMainRT; }
    Texture* getOffscreenRT1() const { return mOffscreenRT1; }
    Texture* getOffscreenRT2() const { return mOffscreenRT2; }
    const FrameStats& getFrameStats() const { return mStats; }
    FrameStats& frameStats() { return mStats; }
    const uint8_t* getClearColor() const { return mClearColor; }

    // One frame: the main render target, then the final quad onto the screen.
    void draw();

    // --- registry of live 3D entities, two lists of 256 ---
    static constexpr uint32_t kMaxEntitiesPerList = 256;
    // Ignored for null, a list above 1 or the entity's own list; an entity of
    // the other list moves; a full list leaves it unregistered.
    void addEntity(Entity* entity, int32_t list);
    void removeEntity(Entity* entity);
    uint32_t getNumEntities(int32_t list);

    // --- layer ranges (both ends included); each refuses minLayer > maxLayer with -1 ---
    // A clip rectangle {x, y, width, height} over the layers; screenSpace
    // nonzero makes it relative to the view origin.
    int32_t addLayerPass(int32_t minLayer, int32_t maxLayer, const float rect[4], int32_t screenSpace);
    void removeLayerPass(int32_t id);
    // Zooms the layers about the coordinate origin; overlapping scales multiply.
    int32_t addLayerScale(int32_t minLayer, int32_t maxLayer, float scale);
    void removeLayerScale(int32_t id);
    bool setLayerScale(int32_t id, float scale);
    // The product of the scales whose range holds the layer (1 when none).
    float getLayerScale(int32_t layer);
    // Sprites on hidden layers are not drawn.
    int32_t addHiddenLayers(int32_t minLayer, int32_t maxLayer);
    void removeHiddenLayers(int32_t id);
    const LayerPassLists& getLayerPasses() const { return mLayerPasses; }

    // --- state operations, inside the locked frame only ---
    bool setTexture(Texture* texture, uint32_t unit);
    // Applies the shader (or unapplies the bound one for null) when the pair
    // differs from the bound one. A shader whose apply failed stays unbound.
    bool setShader(Shader* shader, const void* vertexData);
    Shader* getBoundShader() const { return mRS.shader; }
    // Binds the mesh (or unbinds the bound one for null) when it differs.
    bool setMesh(Mesh* mesh);
    Mesh* getBoundMesh() const { return mRS.mesh; }
    SSISpriteDefault* getSSIDefault() const { return mSSIDefault; }
    SSISpriteStencil* getSSIStencil() const { return mSSIStencil; }
    Texture* getBoundTexture(uint32_t unit) const { return unit < kTextureUnits ? mRS.textures[unit] : nullptr; }
    void applyDepthTest(bool enable, bool force);
    void applyDepthWrite(bool enable);
    void applyCullFace(bool enable);
    // Cached state setters: each reaches the back end only on a change.
    void applyTextureFilter(int32_t min, int32_t mag);
    void applyTextureWrap(int32_t s, int32_t t);
    void applyBlendMode(int32_t mode);
    void setRenderTarget(Texture* target, bool clear, const uint8_t* rgba);
    void resetBindings();

    // Frame view of the current frame.
    struct FrameView
    {
        Vec2 centre;
        Vec2 visibleMin;
        Vec2 visibleMax;
        Vec2 origin;
        float layerScale = 1;
    };
    const FrameView& getFrameView() const { return mFrameView; }
    // A sprite's screen quad: its texture, bounding box and corners (a mesh
    // sprite's: their positions only).
    struct SpriteQuad
    {
        Sprite* sprite = nullptr;
        Texture* texture = nullptr;
        Vec2 min;
        Vec2 max;
        SpriteCorners corners = {};
        bool mesh = false;
    };
    // False when the quad lies off screen. freshScale computes the layer
    // scale from the registered scales instead of the running product.
    bool computeSpriteQuad(SpriteQuad& quad, Sprite* sprite, bool freshScale);
    // Appends the commands of the visible sprites on layers [minLayer, maxLayer].
    void drawSprites(int32_t minLayer, int32_t maxLayer);
    // One sprite of drawSprites' walk; true when it made a command.
    bool drawListedSprite(Sprite* sprite, int32_t minLayer, SpriteQuad& quad);
    // Batches, uploads once and executes the appended commands.
    void executeRenderCommands();
    void uploadSpriteVertices();
    bool drawVertices(SpriteShaderInfo* info, const Matrix4& matrix, const void* vertices, uint32_t count,
                      int32_t primitive);
    bool drawBufferedVertices(SpriteShaderInfo* info, const Matrix4& matrix, uint32_t first, uint32_t count,
                              int32_t primitive);

    // --- layer passes, masks and stencil inside the frame ---
    void mergeHiddenLayers();
    // Moves the hidden-range index up to the layer; true when it is hidden.
    bool isLayerHidden(int32_t layer);
    void updateLayerScales(int32_t layer);
    // May append clip commands: pops of rectangles that ended below the
    // layer, pushes of those that start at or below it.
    void updateClipPasses(int32_t layer);
    bool isInsideClipRects(const SpriteQuad& quad) const;
    void pushStencilState();
    // ref 255 stands for the stack depth.
    void setStencilState(int32_t func, int32_t op, int32_t ref);
    void popStencilState();
    size_t getStencilDepth() const { return mRS.stencilStateStack.size(); }
    void executeClip(const RenderCommand& command, const Matrix4& matrix);
    void drawBatchWithMask(RenderCommand& command, const Matrix4& matrix);
    void drawBatchWithPasses(RenderCommand& command, const Matrix4& matrix);
    // Draws the source over the whole target as the command's rectangle
    // sees it on screen; clears with rgba first when given.
    void drawToRenderTarget(Texture* target, const RenderCommand& command, Texture* source,
                            const SpriteRenderPass& pass, const uint8_t* rgba);
    RenderCommandBuffer* getCommandBuffer() const { return mCommands; }
    RenderCommandBatcher* getBatcher() const { return mBatcher; }

    // The last frame's final quad (vertices in hardware pixels and projection).
    const FinalQuad& getFinalQuad() const { return mFinalQuad; }

    // --- virtual operations, in slot order ---
    virtual int32_t getApi() = 0;
    virtual void beginFrame();
    virtual void endFrame();
    virtual void resize(int32_t width, int32_t height);
    virtual ~Render();

protected:
    Render();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    virtual bool initImpl();
    virtual void destroy();
    virtual void setTextureFilter(int32_t min, int32_t mag) = 0;
    virtual void setTextureWrap(int32_t s, int32_t t) = 0;
    virtual void setBlendMode(int32_t mode) = 0;
    virtual void setDepthTest(bool enable, bool force) = 0;
    virtual void setDepthWrite(bool enable) = 0;
    virtual void setCullFace(bool enable) = 0;
    virtual void setColorMask(bool r, bool g, bool b, bool a) = 0;
    virtual void setStencilEnabled(bool enable) = 0;
    virtual void setStencilFunc(int32_t func, uint8_t ref, int32_t op) = 0;
    // Draws into the target, or the screen for null; cleared first when asked,
    // with rgba when given, else with the clear colour.
    virtual void beginRenderTarget(Texture* target, bool clear, const uint8_t* rgba) = 0;
    virtual void uploadVertices(const void* data, uint32_t bytes) = 0;
    virtual void bindVertexBuffer() = 0;
    virtual void unbindVertexBuffer() = 0;
    virtual int32_t checkError(const char* file, int32_t line) = 0;

    friend bool render_start(Render* instance);

    // Cache of what the back end has bound. The sentinels (filter 2, wrap 3,
    // blend 11) are values no setter produces, so the first real one goes through.
    struct RenderState
    {
        Texture* textures[kTextureUnits] = {};
        Mesh* mesh = nullptr;
        Shader* shader = nullptr;
        const void* shaderVertexData = nullptr;
        bool vertexBufferBound = false;
        int32_t filterMin = 2, filterMag = 2;
        int32_t wrapS = 3, wrapT = 3;
        int32_t blendMode = 11;
        uint8_t depthTest = 1, depthWrite = 1;
        LayerPassWork passes;
        std::vector<StencilState> stencilStateStack;
    };

    void updateMainRTSize();
    void drawFinalQuad();
    void resetFrameState();
    void unbindAll();
    void applyCommandState(Texture* texture, uint8_t filterMin, uint8_t filterMag, uint8_t wrapS, uint8_t wrapT,
                           uint8_t blendMode);
    void executeSprite(RenderCommand& command, const Matrix4& matrix);
    // Frame start of the pending lists and the hidden-range index.
    void beginLayerPasses();
    float layerScaleProduct(int32_t layer) const;
    void applyPassState(Texture* source, const RenderCommand::DrawSprite& ds, uint8_t filter, uint8_t blend);
    void executeMeshSprite(RenderCommand& command, const Matrix4& matrix);
    void executeEntities(RenderCommand& command, const Matrix4& projection, const Matrix4& view);
    void drawEntitiy(Entity* entity, const Matrix4& projection, const Matrix4& view);

    CriticalSection* mMutex = nullptr;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    float mHwScreenSizeCoef = 1;
    float mQualityScale = 1;
    Texture* mMainRT = nullptr;
    Texture* mOffscreenRT1 = nullptr;
    Texture* mOffscreenRT2 = nullptr;
    uint8_t mClearColor[4] = {0, 0, 0, 1};
    View3D mView3D;
    View2D mView2D;
    int32_t mShaking = 0;
    int32_t mSplitLayer = INT_MAX;
    FrameStats mStats;
    LayerPassLists mLayerPasses;
    FrameView mFrameView;
    RenderState mRS;
    FinalQuad mFinalQuad{};
    SSISpriteStencil* mSSIStencil = nullptr;
    SSISpriteDefault* mSSIDefault = nullptr;
    RenderCommandBuffer* mCommands = nullptr;
    RenderCommandBatcher* mBatcher = nullptr;
    SimpleArray<Entity*, kMaxEntitiesPerList> mEntityLists[2];
};
