/*
 * Keeps the placed and animated models of a scene: pooled objects, linked to one another, that are
 * posed by update and then drawn through the renderer. Children sit in the chain behind their
 * parent, while mParent names the entity whose placement they follow, so links and parents have to
 * change together. update takes the placement from the parent, rebuilds the pose from the model's
 * bones and adds what the animation channels contribute. The node getters read that pose, so a
 * child updated before its parent follows the parent's previous one. The pool must be created
 * before the first entity.
 */
#include "graphics/render/Entity.h"

#include "common/MemoryPool.h"
#include "common/SimpleArray.h"
#include "core/Assert.h"
#include "core/Memory.h"
#include "graphics/2d/Material.h"
#include "graphics/3d/Model.h"
#include "graphics/3d/Quat.h"
#include "graphics/3d/SSIEntityDefault.h"
#include "graphics/render/Mesh.h"
#include "graphics/render/Render.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
MemoryPool<Entity> gPool("entity_3d", true);

// Every live entity, so that a destroyed parent can let go of its children
// wherever their links are.
SimpleArray<Entity*, Entity::kPoolSize * 2> gLive;

// Process-wide scratch poses of the update: the bind pose and one sampling.
JointTransform gBindPose[Anim::kMaxJoints];
// Each animated update overwrites both arrays, so two entities cannot be updated in parallel.
JointTransform gSampled[Anim::kMaxJoints];

bool isMirrored()
{
    Render* render = Render::get();
    return render && render->getView3D()->isMirrored();
}
}  // namespace

void Entity::init()
{
    gPool.create(kPoolSize);
}

void Entity::shutdown()
{
    gPool.destroy();
}

uint32_t Entity::getNumFree()
{
    return gPool.getNumFree();
}

// Gives null without a model or when the pool is used up. Lists 0 and 1 register the entity with
// the renderer, which the destructor undoes; any other value leaves it unlisted.
Entity* Entity::create(Model* model, const char* name, int32_t renderList)
{
    if (!model || !gPool.canObtain())
        return nullptr;
    Entity* entity = new (gPool.obtain()) Entity(model, name);
    if (renderList == 0 || renderList == 1)
        if (Render* render = Render::get())
            render->addEntity(entity, renderList);
    return entity;
}

// Destroys the entity and everything after it in its chain. The pointers are gathered first
// because the destructor clears mNext, which would end the walk after one step.
void Entity::destroy(Entity* entity)
{
    if (!entity)
        return;
    Entity* doomed[kPoolSize * 2];
    uint32_t count = 0;
    for (Entity* e = entity; e && count < kPoolSize * 2; e = e->mNext)
        doomed[count++] = e;
    for (uint32_t i = 0; i < count; ++i)
    {
        doomed[i]->~Entity();
        gPool.remove(doomed[i]);
    }
}

Entity::Entity(const char* name) : mName()
{
    // At most 31 characters are kept, and findByName compares against that shortened name.
    if (name)
        mName.set(name, uint32_t(std::min<size_t>(std::strlen(name), 31)));
    if (gLive.canAdd())
        gLive.pushBack(this);
}

Entity::Entity(Model* model, const char* name) : Entity(name)
{
    mModel = model;
    mModel->addRef();
    const uint32_t bones = model->getNumBones();
    if (bones > 0)
    {
        mPose = static_cast<JointTransform*>(zyr_calloc(uint32_t(sizeof(JointTransform) * bones)));
        // An all-zero quaternion is not a rotation. With w at 1 the node getters give usable
        // orientations even before the first update.
        for (uint32_t i = 0; mPose && i < bones; ++i)
            mPose[i].orientation[3] = 1;
    }
    mShaderSet = SSIEntityDefault::get(bones > 0 ? SSIEntityDefault::kSkinnedSet : SSIEntityDefault::kPlainSet);
}

Entity::~Entity()
{
    if (mModel)
        mModel->release();
    if (mMaterial)
        mMaterial->release();
    zyr_free(mPose);
    if (Render* render = Render::get())
        render->removeEntity(this);
    // Whatever follows stays a chain of its own; children elsewhere let go.
    unlink();
    const int32_t at = gLive.find(this);
    if (at >= 0)
        gLive.removeAt(uint32_t(at), false);
    // Detaching changes links and parents but not gLive, so it can be done while walking the list.
    for (Entity* e : gLive)
        if (e->mParent == this)
            e->attachTo(nullptr, -1);
}

// Takes the entity's own link out of its chain; a chain's first entity
// hands the head to the one after it.
void Entity::unlink()
{
    if (mPrevLink)
        *mPrevLink = mNext;
    if (mNext)
        mNext->mPrevLink = mPrevLink;
    // With both links cleared, a second call changes nothing.
    mNext = nullptr;
    mPrevLink = nullptr;
}

// Puts the entity directly behind its new parent, so the newest child comes first: attaching A and
// then B to P gives P, B, A. A null parent detaches it.
void Entity::attachTo(Entity* parent, int32_t nodeIndex)
{
    if (!ZYR_CHECK(parent != this))
        return;
    if (!parent)
    {
        // Without a parent the links are left alone, since mNext may lead to the entity's own
        // children.
        if (!mParent)
            return;
        unlink();
        mParent = nullptr;
        mNodeIndex = -1;
        return;
    }
    // Climbs from the new parent to its root. Accepting a descendant would close a ring of
    // parents, and a later climb through it might never end.
    bool descendant = false;
    for (const Entity* p = parent->mParent; p && !descendant; p = p->mParent)
        descendant = p == this;
    if (!ZYR_CHECK_TEXT(!descendant, "an entity cannot be attached to its own descendant"))
        return;
    unlink();
    // Read after unlink: if this entity already stood right behind the parent, the earlier value
    // would be the entity itself and the chain would loop.
    mNext = parent->mNext;
    if (mNext)
        mNext->mPrevLink = &mNext;
    parent->mNext = this;
    mPrevLink = &parent->mNext;
    mParent = parent;
    mNodeIndex = nodeIndex;
}

// Searches from this entity onwards, so those before it in the chain are not found; the first
// match wins.
Entity* Entity::findByName(const char* name)
{
    if (!name)
        return nullptr;
    for (Entity* e = this; e; e = e->mNext)
        if (std::strcmp(e->getName(), name) == 0)
            return e;
    return nullptr;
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

void Entity::setColor(float r, float g, float b, float a)
{
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    mColor[3] = a;
}

void Entity::setHidden(bool hidden)
{
    // Bit 0 is the hidden mark; the other bits stay as they are.
    mFlags = hidden ? uint8_t(mFlags | 1) : uint8_t(mFlags & ~1);
}

void Entity::setRenderFlags(bool cull, bool depthWrite)
{
    mCull = cull;
    mDepthWrite = depthWrite;
}

// The entity holds one reference to its material. Null only drops the old one, and setting the
// same material again leaves its count alone.
void Entity::setMaterial(Material* material)
{
    if (material == mMaterial)
        return;
    if (material)
        material->addRef();
    if (mMaterial)
        mMaterial->release();
    mMaterial = material;
}

void Entity::getNodePosition(uint32_t bone, float* out) const
{
    if (!mPose || !mModel || bone >= mModel->getNumBones())
    {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    float rotated[3];
    quat::rotate(mRotation, mPose[bone].position, rotated);
    const bool mirrored = isMirrored();
    out[0] = mPosition[0] + rotated[0] * mScale[0];
    // A mirrored view subtracts the bone's y offset: position 10, rotated offset 3 and scale 2
    // give 4 instead of 16.
    out[1] = mirrored ? mPosition[1] - rotated[1] * mScale[1] : mPosition[1] + rotated[1] * mScale[1];
    out[2] = mPosition[2] + rotated[2] * mScale[2];
}

void Entity::getNodeRotation(uint32_t bone, float* out) const
{
    if (!mPose || !mModel || bone >= mModel->getNumBones())
    {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    quat::mul(mRotation, mPose[bone].orientation, out);
}

Anim* Entity::animationAt(int32_t index) const
{
    // The sign is tested first, as the cast would turn -1 into a huge index.
    return mModel && index >= 0 ? mModel->getAnimation(uint32_t(index)) : nullptr;
}

// With a blend time and something already playing, the animation waits in next while the blend
// runs; otherwise it replaces both tracks at once. Another blended call replaces next and starts
// the blend over. The track is new, so a loop or speed set earlier for the same animation must be
// set again afterwards.
void Entity::playAnimation(int32_t animation, uint32_t channel, float blendTime)
{
    Anim* anim = animationAt(animation);
    if (!anim || channel > 1)
        return;
    Channel& c = mChannels[channel];
    const Track fresh{anim, 0, 0, 1};
    if (blendTime > 0 && c.current.anim)
    {
        c.next = fresh;
        c.blendDuration = blendTime;
    }
    else
    {
        c.current = fresh;
        c.next = Track{};
        c.blendDuration = 0;
    }
    c.blendElapsed = 0;
}

void Entity::stopAnimation(int32_t animation, uint32_t channel)
{
    Anim* anim = animationAt(animation);
    if (!anim || channel > 1)
        return;
    Channel& c = mChannels[channel];
    if (c.current.anim == anim)
        c.current = Track{};
    if (c.next.anim == anim)
        c.next = Track{};
    if (c.current.anim && !c.next.anim)
    {
        c.blendElapsed = 0;
    }
    else if (!c.current.anim)
    {
        c.blendElapsed = 0;
        // update skips a channel whose current track is empty, so the waiting track moves up to
        // keep playing.
        c.current = c.next;
    }
}

// Changes only the tracks that hold the animation now, on both channels; nothing is remembered for
// a later playAnimation.
void Entity::setAnimationLoop(int32_t animation, bool loop)
{
    Anim* anim = animationAt(animation);
    if (!anim)
        return;
    for (Channel& c : mChannels)
        for (Track* t : {&c.current, &c.next})
            if (t->anim == anim)
                t->loop = loop;
}

void Entity::setAnimationSpeed(int32_t animation, float speed)
{
    Anim* anim = animationAt(animation);
    if (!anim)
        return;
    for (Channel& c : mChannels)
        for (Track* t : {&c.current, &c.next})
            if (t->anim == anim)
                t->speed = speed;
}

// Moves the track's time and wraps or clamps it at the ends. With a duration of 2, a looping track
// at 2.5 goes to 0.5 and one at -0.5 to 1.5; without looping they stop at 2 and 0. The d > 0 test
// keeps a zero divisor away from fmod.
void Entity::advance(Track& track, float dt) const
{
    if (!track.anim)
        return;
    const float d = track.anim->getDuration();
    track.time += dt * track.speed;
    if (track.time > d)
        track.time = track.loop && d > 0 ? std::fmod(track.time, d) : d;
    else if (track.time < 0)
        track.time = track.loop ? d + track.time : 0;
}

void Entity::update(float dt)
{
    // While attached, the entity's own position, rotation and scale are overwritten here, so its
    // setters have no lasting effect. A node index from 0 up follows that bone, a negative one the
    // parent itself.
    if (mParent)
    {
        if (mNodeIndex >= 0)
        {
            mParent->getNodePosition(uint32_t(mNodeIndex), mPosition);
            mParent->getNodeRotation(uint32_t(mNodeIndex), mRotation);
        }
        else
        {
            std::memcpy(mPosition, mParent->mPosition, sizeof(mPosition));
            std::memcpy(mRotation, mParent->mRotation, sizeof(mRotation));
        }
        std::memcpy(mScale, mParent->mScale, sizeof(mScale));
    }
    if (!mPose || !mModel)
        return;
    const uint32_t bones = mModel->getNumBones();
    // Starting over from the model's bones keeps the animation differences from building up
    // between updates.
    for (uint32_t i = 0; i < bones; ++i)
    {
        const Bone& bone = mModel->getBones()[i];
        std::memcpy(mPose[i].position, bone.position, sizeof(bone.position));
        std::memcpy(mPose[i].orientation, bone.orientation, sizeof(bone.orientation));
        gBindPose[i] = mPose[i];
    }
    for (Channel& c : mChannels)
    {
        if (!c.current.anim)
            continue;
        advance(c.current, dt);
        advance(c.next, dt);
        if (c.blendDuration > 0)
        {
            c.blendElapsed += dt;
            if (c.blendElapsed >= c.blendDuration)
            {
                // The new animation keeps the time it reached during the blend, so it does not
                // jump back to its start.
                c.current = c.next;
                c.next = Track{};
                c.blendElapsed = 0;
                c.blendDuration = 0;
            }
        }
        if (!c.current.anim)
            continue;
        // An animation of another skeleton is not sampled and adds nothing.
        if (!c.current.anim->sample(gSampled, bones, Anim::cmCopy, c.current.time, 1))
            continue;
        if (c.next.anim)
        {
            // With a duration of 0.5 and 0.125 elapsed the weight is 0.25. It stays below 1,
            // because a completed blend has already been folded into current.
            const float weight = c.blendDuration > 0 ? c.blendElapsed / c.blendDuration : 0;
            c.next.anim->sample(gSampled, bones, Anim::cmBlend, c.next.time, weight);
        }
        // The sample becomes its difference from the bind pose, and that is added to the pose. One
        // channel alone thus gives back its own sample, and a second adds only its movement on
        // top.
        Anim::combinePoses(gSampled, gBindPose, gSampled, bones, Anim::cmSubtract, 0);
        Anim::combinePoses(mPose, gSampled, mPose, bones, Anim::cmAdd, 0);
    }
}

// Scales first, then rotates, then moves; the rotation terms expect a unit quaternion. s
// multiplies both scale and position: with 2, an entity of scale 3 at x 5 gets scale 6 at x 10.
// Mirroring negates only the y position.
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

bool Entity::applyShader(const Matrix4& projection, const Matrix4& modelView)
{
    if (!mShaderSet)
        return false;
    return SSIEntityDefault::apply(*mShaderSet, *this, projection, modelView);
}

// False means that there was no mesh and nothing was drawn.
bool Entity::drawMesh()
{
    Mesh* mesh = mModel ? mModel->getMesh() : nullptr;
    if (!mesh)
        return false;
    mesh->draw();
    return true;
}
