#pragma once

#include <cmath>

// Quaternion and vector helpers of the skeletal code. Quaternions are four
// floats x, y, z, w; the product is the Hamilton product.
namespace quat
{
inline void mul(const float* a, const float* b, float* out)
{
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// v + 2w(q x v) + 2 q x (q x v).
inline void rotate(const float* q, const float* v, float* out)
{
    const float cx = q[1] * v[2] - q[2] * v[1];
    const float cy = q[2] * v[0] - q[0] * v[2];
    const float cz = q[0] * v[1] - q[1] * v[0];
    const float ccx = q[1] * cz - q[2] * cy;
    const float ccy = q[2] * cx - q[0] * cz;
    const float ccz = q[0] * cy - q[1] * cx;
    const float x = v[0] + 2 * q[3] * cx + 2 * ccx;
    const float y = v[1] + 2 * q[3] * cy + 2 * ccy;
    const float z = v[2] + 2 * q[3] * cz + 2 * ccz;
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The conjugate divided by the squared length; the zero quaternion stays zero.
inline void inverse(const float* q, float* out)
{
    const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float s = n > 0 ? 1.0f / n : 0.0f;
    out[0] = -q[0] * s;
    out[1] = -q[1] * s;
    out[2] = -q[2] * s;
    out[3] = q[3] * s;
}

inline void normalize(float* q)
{
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0)
        for (int i = 0; i < 4; ++i)
            q[i] /= n;
}

// w of a unit quaternion given by x, y and z: the negative root, 0 when the
// three already exceed unit length.
inline float deriveW(float x, float y, float z)
{
    const float t = 1.0f - x * x - y * y - z * z;
    return t < 0 ? 0.0f : -std::sqrt(t);
}

// Spherical interpolation from q0 to q1 by f along the shorter arc; nearly
// equal rotations are interpolated linearly.
inline void slerp(const float* q0, const float* q1In, float f, float* out)
{
    float q1[4] = {q1In[0], q1In[1], q1In[2], q1In[3]};
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    if (d < 0)
    {
        for (float& c : q1)
            c = -c;
        d = -d;
    }
    if (d > 0.9999999f)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = q0[i] + (q1[i] - q0[i]) * f;
        return;
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    const float a = std::sin((1 - f) * theta) / s;
    const float b = std::sin(f * theta) / s;
    for (int i = 0; i < 4; ++i)
        out[i] = q0[i] * a + q1[i] * b;
}
}  // namespace quat
