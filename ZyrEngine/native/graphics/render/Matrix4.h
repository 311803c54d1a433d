#pragma once

// A 4 x 4 float matrix in column-major order: m[c][r] is column c, row r, and
// the translation sits in m[3][0..2]. Clip-space z runs from -1 to 1.
struct Matrix4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 identity() { return {}; }
    static Matrix4 zero()
    {
        Matrix4 r;
        for (auto& column : r.m)
            for (float& v : column)
                v = 0;
        return r;
    }

    // The matrix product this x other (other applies first).
    Matrix4 operator*(const Matrix4& other) const
    {
        Matrix4 r = zero();
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k)
                    r.m[c][row] += m[k][row] * other.m[c][k];
        return r;
    }
};
