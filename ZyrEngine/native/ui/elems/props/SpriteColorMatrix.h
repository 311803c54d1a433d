#pragma once

class SpriteShaderInfo;
class Sprite;

// The sprite's colour-matrix shader info, installed first when the sprite has
// another kind: the sprite then holds its only reference. Null (the sprite
// unchanged) while the colour-matrix shader set is not loaded.
SpriteShaderInfo* getSpriteColorMatrix(Sprite* sprite);
