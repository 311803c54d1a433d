#pragma once

#include "common/SimpleString.h"
#include "graphics/render/Matrix4.h"

#include <cstdint>

// What the renderer draws of a 3D entity: its placement, flags and name, and
// its place in a chain (a root followed by everything attached to it, most
// recently attached first). The model, the pose and the shader set belong
// to the 3D module, which implements the two drawing operations.
class Entity
{
public:
    explicit Entity(const char* name);
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    const char* getName() const { return mName.c_str(); }
    Entity* getNext() const { return mNext; }
    Entity* getParent() const { return mParent; }
    int32_t getNodeIndex() const { return mNodeIndex; }

    // Moves the entity right after its parent's link, following the parent's
    // bone `nodeIndex` (-1 for the parent's own transform); null detaches.
    // An entity cannot be attached to itself.
    void attachTo(Entity* parent, int32_t nodeIndex);

    void setPosition(float x, float y, float z);
    void setRotation(float x, float y, float z, float w);
    void setScale(float x, float y, float z);
    const float* getPosition() const { return mPosition; }
    const float* getRotation() const { return mRotation; }  // quaternion x, y, z, w
    const float* getScale() const { return mScale; }
    void setHidden(bool hidden) { mHidden = hidden; }
    bool isHidden() const { return mHidden; }
    void setRenderFlags(bool cull, bool depthWrite);

    // Translation x rotation x scale, every length times the layer scale s;
    // the y translation is negated for a mirrored 3D view.
    Matrix4 modelMatrix(float s, bool mirrored) const;

    // Depth test on, depth write and culling from the entity's flags.
    void applyRenderState();
    // Binds the shader set with the frame's matrices; false when the entity
    // has none.
    virtual bool applyShader(const Matrix4& projection, const Matrix4& modelView) = 0;
    // Draws the model's mesh; false without one.
    virtual bool drawMesh() = 0;

private:
    void unlink();

    Entity* mNext = nullptr;
    Entity** mPrevLink = nullptr;  // the link that points here, null outside a chain
    Entity* mParent = nullptr;
    int32_t mNodeIndex = -1;
    bool mHidden = false;
    float mPosition[3] = {0, 0, 0};
    float mRotation[4] = {0, 0, 0, 1};
    float mScale[3] = {1, 1, 1};
    SimpleString<32> mName;
    bool mCull = true;
    bool mDepthWrite = true;
};
