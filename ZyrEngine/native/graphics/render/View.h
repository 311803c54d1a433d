#pragma once

#include "graphics/render/Matrix4.h"
#include "math/Vec2.h"

#include <cstdint>

struct CriticalSection;

// The 2D scene camera. Position is the view centre in scene units (half the
// logical screen after every resize; the game camera moves it); the offset
// goes on top (the screen shaker writes it). Both are read directly by the
// renderer.
class View2D
{
public:
    View2D();
    ~View2D();
    View2D(const View2D&) = delete;
    View2D& operator=(const View2D&) = delete;

    void setPosition(const Vec2& position);
    // No lock: a torn value for one frame is accepted.
    void setOffset(const Vec2& offset) { mOffset = offset; }
    Vec2 getPosition() const;
    Vec2 getOffset() const { return mOffset; }

    // Orthographic projection of the logical screen around the centre
    // (position + offset, toward zero), y growing downward; the identity
    // without a renderer.
    Matrix4 getMatrix() const;

private:
    Vec2 mPosition;
    Vec2 mOffset;
    CriticalSection* mMutex;
};

struct Vec3f
{
    float x = 0, y = 0, z = 0;
};

// The 3D camera of entities and 3D debug drawing; its eye follows the 2D view
// every frame.
class View3D
{
public:
    View3D();
    ~View3D();
    View3D(const View3D&) = delete;
    View3D& operator=(const View3D&) = delete;

    bool isMirrored() const;
    void setMirrored(bool mirrored);
    // Nonzero makes the view matrix the identity.
    void setViewMode(int32_t mode);
    void setEyePosition(float x, float y, float z);
    Vec3f getEyePosition() const;
    void setUp(const Vec3f& up);
    void setDirection(const Vec3f& direction);
    void setFov(float degrees);
    void setPlanes(float nearPlane, float farPlane);
    // 0 means no zoom.
    void setZoom(float zoom);

    Matrix4 getViewMatrix() const;
    Matrix4 getPerspectiveMatrix() const;
    Matrix4 getOrthoMatrix() const;

private:
    int32_t mViewMode = 0;
    uint8_t mMirror = 0;
    Vec3f mUp{0, 1, 0};
    Vec3f mDirection{0, 0, 1};
    Vec3f mEye;
    float mFov = 90;
    float mNear = 0.1f;
    float mFar = 10000;
    float mZoom = 1;
    CriticalSection* mMutex;
};
