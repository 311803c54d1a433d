#include "graphics/render/Entity.h"

#include "core/Assert.h"
#include "graphics/render/Render.h"

Entity::Entity(const char* name) : mName(name ? name : "")
{
}

Entity::~Entity()
{
    // Whatever follows stays a chain of its own.
    unlink();
}

// Takes the entity's own link out of its chain; a chain's first entity
// hands the head to the one after it.
void Entity::unlink()
{
    if (mPrevLink)
        *mPrevLink = mNext;
    if (mNext)
        mNext->mPrevLink = mPrevLink;
    mNext = nullptr;
    mPrevLink = nullptr;
}

void Entity::attachTo(Entity* parent, int32_t nodeIndex)
{
    if (!ZYR_CHECK(parent != this))
        return;
    if (!parent)
    {
        if (!mParent)
            return;
        unlink();
        mParent = nullptr;
        mNodeIndex = -1;
        return;
    }
    unlink();
    mNext = parent->mNext;
    if (mNext)
        mNext->mPrevLink = &mNext;
    parent->mNext = this;
    mPrevLink = &parent->mNext;
    mParent = parent;
    mNodeIndex = nodeIndex;
}

void Entity::setPosition(float x, float y, float z)
{
    mPosition[0] = x;
    mPosition[1] = y;
    mPosition[2] = z;
}

void Entity::setRotation(float x, float y, float z, float w)
{
    mRotation[0] = x;
    mRotation[1] = y;
    mRotation[2] = z;
    mRotation[3] = w;
}

void Entity::setScale(float x, float y, float z)
{
    mScale[0] = x;
    mScale[1] = y;
    mScale[2] = z;
}

void Entity::setRenderFlags(bool cull, bool depthWrite)
{
    mCull = cull;
    mDepthWrite = depthWrite;
}

Matrix4 Entity::modelMatrix(float s, bool mirrored) const
{
    Matrix4 translation;
    translation.m[3][0] = s * mPosition[0];
    translation.m[3][1] = (mirrored ? -s : s) * mPosition[1];
    translation.m[3][2] = s * mPosition[2];

    const float x = mRotation[0], y = mRotation[1], z = mRotation[2], w = mRotation[3];
    Matrix4 rotation;
    rotation.m[0][0] = 1 - 2 * (y * y + z * z);
    rotation.m[0][1] = 2 * (x * y + z * w);
    rotation.m[0][2] = 2 * (x * z - y * w);
    rotation.m[1][0] = 2 * (x * y - z * w);
    rotation.m[1][1] = 1 - 2 * (x * x + z * z);
    rotation.m[1][2] = 2 * (y * z + x * w);
    rotation.m[2][0] = 2 * (x * z + y * w);
    rotation.m[2][1] = 2 * (y * z - x * w);
    rotation.m[2][2] = 1 - 2 * (x * x + y * y);

    Matrix4 scale;
    scale.m[0][0] = s * mScale[0];
    scale.m[1][1] = s * mScale[1];
    scale.m[2][2] = s * mScale[2];
    return translation * rotation * scale;
}

void Entity::applyRenderState()
{
    Render* render = Render::get();
    if (!render)
        return;
    render->applyDepthTest(true, false);
    render->applyDepthWrite(mDepthWrite);
    render->applyCullFace(mCull);
}
