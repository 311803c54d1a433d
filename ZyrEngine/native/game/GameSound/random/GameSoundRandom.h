#pragma once

#include "game/GameSound/GameSoundContainerTemplate.h"

// The "random" kind: each instance is one child, picked uniformly.
class GameSoundRandomTemplate : public GameSoundContainerTemplate
{
public:
    static GameSoundTemplate* creator(const char* templateName);
    static void destroyer(GameSoundTemplate* templ);

    const char* getTypeName() const override { return "random"; }
    GameSound* createInstance(const Vec2* position) override;

private:
    explicit GameSoundRandomTemplate(const char* name) : GameSoundContainerTemplate(name) {}
};
