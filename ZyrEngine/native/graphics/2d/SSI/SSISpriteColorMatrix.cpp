/*
 * Draws sprites through a 4 x 4 colour matrix that adjustColor builds from hue, saturation and
 * brightness. The shader and its handles are shared by the class, but each obtain gives a separate
 * instance with its own matrix. apply uploads the projection and texture unit only when the set
 * was just bound, and the colour matrix on every call that gets that far, since consecutive
 * sprites may differ in it.
 */
#include "graphics/2d/SSI/SSISpriteColorMatrix.h"

#include "core/Assert.h"
#include "graphics/render/Shader.h"

#include <cmath>
#include <cstring>

using namespace ssi_internal;

namespace
{
const char* const kAttributes[] = {"position", "texCoord", "color"};

const ShaderSetDesc kSet = {
    "hue_sprite",
    "hue_sprite",
    "vertexSprite",
    "fragmentSpriteHUE",
    "shaders/glsl/sprite.vs",
    "shaders/glsl/rotate_hue.ps",
    "shaders/hlsl/sprite_vs.hlsl",
    "shaders/hlsl/rotate_hue_ps.hlsl",
    SpriteShaderInfo::spriteVertexLayout,
    kAttributes,
    3,
    {{"projMat", 1, false}, {"texture", 0, true}, {"colormatrix", 0, false}},
    3,
};
}  // namespace

Shader* SSISpriteColorMatrix::msShader = nullptr;
int32_t SSISpriteColorMatrix::msHandles[3] = {-1, -1, -1};

namespace
{
// Luminance-preserving hue rotation (the hue-rotate filter's matrix).
Matrix4 hueRotation(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    // Each row sums to 1 whatever the angle, so greys keep their value. At angle 0 the first row
    // is 0.213 + 0.787 = 1, then 0 and 0, as in the identity.
    const float rows[3][3] = {
        {0.213f + c * 0.787f - s * 0.213f, 0.715f - c * 0.715f - s * 0.715f, 0.072f - c * 0.072f + s * 0.928f},
        {0.213f - c * 0.213f + s * 0.143f, 0.715f + c * 0.285f + s * 0.140f, 0.072f - c * 0.072f - s * 0.283f},
        {0.213f - c * 0.213f - s * 0.787f, 0.715f - c * 0.715f + s * 0.715f, 0.072f + c * 0.928f + s * 0.072f},
    };
    Matrix4 m;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.m[col][r] = rows[r][col];
    return m;
}

Matrix4 saturationMatrix(float s)
{
    static constexpr float kWeights[3] = {0.3086f, 0.6094f, 0.082f};
    Matrix4 m;
    // The weights sum to 1, so greys stay as they are. With s = 0 each channel becomes the same
    // weighted sum; with s = 0.5 red keeps 0.5 * 0.3086 + 0.5 = 0.6543 of itself.
    for (int col = 0; col < 3; ++col)
        for (int r = 0; r < 3; ++r)
            m.m[col][r] = (1 - s) * kWeights[col] + (r == col ? s : 0);
    return m;
}

Matrix4 brightnessMatrix(float b)
{
    Matrix4 m;
    for (int r = 0; r < 3; ++r)
        m.m[3][r] = b;
    return m;
}
}  // namespace

bool SSISpriteColorMatrix::init()
{
    return loadShaderSet(kSet, msShader, msHandles);
}

void SSISpriteColorMatrix::shutdown()
{
    releaseShaderSet(msShader, msHandles, kSet.uniformCount);
}

SSISpriteColorMatrix* SSISpriteColorMatrix::obtain()
{
    if (!msShader)
    {
        ZYR_LOG_ERROR("Fail to obtain, because it's not initialized!\n");
        return nullptr;
    }
    return new SSISpriteColorMatrix;
}

void SSISpriteColorMatrix::adjustColor(float hue, float saturation, float brightness)
{
    // Starts from the identity, so a call replaces the earlier adjustment instead of adding to it.
    // The last factor acts first on a column vector: brightness, then saturation, then hue.
    mMatrix = Matrix4();
    if (hue != 0)
        mMatrix = mMatrix * hueRotation(hue);
    if (saturation != -1)
        mMatrix = mMatrix * saturationMatrix(saturation);
    if (brightness != 0)
        mMatrix = mMatrix * brightnessMatrix(brightness);
}

bool SSISpriteColorMatrix::canBatchWith(const SpriteShaderInfo* other) const
{
    if (!other || other->getKind() != kColorMatrix)
        return false;
    // Equal kinds make the cast valid; the comparison is bitwise, so 0 and -0 differ.
    return std::memcmp(mMatrix.m, static_cast<const SSISpriteColorMatrix*>(other)->mMatrix.m, sizeof(mMatrix.m)) == 0;
}

bool SSISpriteColorMatrix::apply(const Sprite*, const Matrix4* projection, const void* vertexData)
{
    if (!ZYR_CHECK(msShader))
        return false;
    bool switched = false;
    if (!bindShaderSet(msShader, vertexData, switched))
        return false;
    const Matrix4 proj = projection ? *projection : Matrix4();
    if (switched && !(setUniform(msShader, msHandles[0], &proj, Shader::utMatrix4, false) &&
                      setTextureUnit(msShader, msHandles[1])))
        return false;
    return setUniform(msShader, msHandles[2], mMatrix.m, Shader::utMatrix4, true);
}
