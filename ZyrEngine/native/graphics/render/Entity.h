#pragma once

#include "common/SimpleString.h"
#include "graphics/3d/Anim.h"
#include "graphics/render/Matrix4.h"

#include <cstdint>

class Material;
class Model;
struct EntityShaderSet;

// One drawable instance of a Model: placement, colour, two animation
// channels that cross-fade, a bone pose computed by every update, and an
// optional parent whose transform (or one of whose bones) it follows.
// Entities come from the pool "entity_3d", which lives from the renderer's
// start to its stop, and register in one of the renderer's two lists. A
// root's chain holds the root, then everything attached to it, the most
// recently attached first.
class Entity
{
public:
    static constexpr uint32_t kPoolSize = 256;
    static constexpr uint32_t kNoRenderList = 2;

    struct Track
    {
        Anim* anim = nullptr;  // held by the model, not here
        float time = 0;        // seconds
        uint8_t loop = 0;
        float speed = 1;
    };
    struct Channel
    {
        Track current;
        Track next;
        float blendElapsed = 0;   // seconds
        float blendDuration = 0;  // seconds; 0 when not blending
    };

    // The renderer's start and stop: the pool.
    static void init();
    static void shutdown();

    // An entity of the model registered in renderer list 0 or 1 (others
    // leave it unregistered); null without a model or with the pool empty.
    static Entity* create(Model* model, const char* name, int32_t renderList);
    // Destroys the entity and every entity after it in its chain.
    static void destroy(Entity* entity);
    static uint32_t getNumFree();

    const char* getName() const { return mName.c_str(); }
    Model* getModel() const { return mModel; }
    Entity* getNext() const { return mNext; }
    Entity* getParent() const { return mParent; }
    int32_t getNodeIndex() const { return mNodeIndex; }
    int32_t getRenderList() const { return mRenderList; }
    const EntityShaderSet* getShaderSet() const { return mShaderSet; }

    // Moves the entity right after its parent's link, following the parent's
    // bone `nodeIndex` (-1 for the parent's own transform); null detaches.
    // Attaching to itself or to a descendant would make a cycle: refused.
    void attachTo(Entity* parent, int32_t nodeIndex);
    // The first entity of that name from this one along the chain.
    Entity* findByName(const char* name);

    void setPosition(float x, float y, float z);
    void setRotation(float x, float y, float z, float w);
    void setScale(float x, float y, float z);
    const float* getPosition() const { return mPosition; }
    const float* getRotation() const { return mRotation; }  // quaternion x, y, z, w
    const float* getScale() const { return mScale; }
    void setColor(float r, float g, float b, float a);
    const float* getColor() const { return mColor; }
    void setHidden(bool hidden);
    bool isHidden() const { return (mFlags & 1) != 0; }
    void setRenderFlags(bool cull, bool depthWrite);
    // Own material, one reference (null: the model's is used).
    void setMaterial(Material* material);
    Material* getMaterial() const { return mMaterial; }

    // World position and rotation of a bone; (0, 0, 0) and the identity
    // outside the pose.
    void getNodePosition(uint32_t bone, float* out) const;
    void getNodeRotation(uint32_t bone, float* out) const;
    const JointTransform* getPose() const { return mPose; }
    const Channel& getChannel(uint32_t c) const { return mChannels[c < 2 ? c : 0]; }

    // Animation indices are the model's; channels 0 and 1.
    void playAnimation(int32_t animation, uint32_t channel, float blendTime);
    void stopAnimation(int32_t animation, uint32_t channel);
    void setAnimationLoop(int32_t animation, bool loop);
    void setAnimationSpeed(int32_t animation, float speed);

    // Once per frame with the elapsed seconds.
    void update(float dt);

    // Translation x rotation x scale, every length times the layer scale s;
    // the y translation is negated for a mirrored 3D view.
    Matrix4 modelMatrix(float s, bool mirrored) const;

    // Depth test on, depth write and culling from the entity's flags.
    void applyRenderState();
    // Applies the shader set with the frame's matrices; false when the
    // entity has none or the set skipped it.
    virtual bool applyShader(const Matrix4& projection, const Matrix4& modelView);
    // Draws the model's mesh; false without one.
    virtual bool drawMesh();
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

protected:
    // An entity without a model, for drawing doubles in tests.
    explicit Entity(const char* name);

private:
    friend class Render;  // keeps the render-list field of its registry

    Entity(Model* model, const char* name);
    void setRenderList(int32_t list) { mRenderList = list; }
    void unlink();
    Anim* animationAt(int32_t index) const;
    void advance(Track& track, float dt) const;

    Entity* mNext = nullptr;
    Entity** mPrevLink = nullptr;  // the link that points here, null outside a chain
    uint8_t mFlags = 0;            // bit 0: hidden
    Model* mModel = nullptr;
    Material* mMaterial = nullptr;
    float mPosition[3] = {0, 0, 0};
    float mRotation[4] = {0, 0, 0, 1};
    float mScale[3] = {1, 1, 1};
    JointTransform* mPose = nullptr;  // one per bone, null without bones
    Channel mChannels[2];
    Entity* mParent = nullptr;
    int32_t mNodeIndex = -1;
    int32_t mRenderList = kNoRenderList;
    SimpleString<32> mName;
    const EntityShaderSet* mShaderSet = nullptr;
    float mColor[4] = {1, 1, 1, 1};
    uint8_t mCull = 1;
    uint8_t mDepthWrite = 1;
};
