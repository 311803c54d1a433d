#pragma once

#include "graphics/render/RenderCommand.h"

#include <cstdint>
#include <vector>

// The ordered commands of one sprite run and the vertex store they are
// turned into. Idle -> creation (commands appended) -> execution (vertices
// filled) -> idle; the list and the store keep their capacity.
class RenderCommandBuffer
{
public:
    enum Mode : int32_t
    {
        modeIdle = 0,
        modeCommandCreation = 1,
        modeCommandExecution = 2,
        numModes = 3
    };

    RenderCommandBuffer();
    ~RenderCommandBuffer();
    RenderCommandBuffer(const RenderCommandBuffer&) = delete;
    RenderCommandBuffer& operator=(const RenderCommandBuffer&) = delete;

    void setMode(int32_t mode);
    int32_t getMode() const { return mMode; }

    RenderCommand& obtainSprite() { return obtainTyped(RenderCommand::tDrawSprite); }
    RenderCommand& obtainMeshSprite() { return obtainTyped(RenderCommand::tDrawMeshSprite); }
    RenderCommand& obtainEntities() { return obtainTyped(RenderCommand::tDrawEntities); }
    RenderCommand& obtainClip() { return obtainTyped(RenderCommand::tClip); }

    RenderCommand* begin();
    RenderCommand* end();
    uint32_t size() const { return uint32_t(mCommands.size()); }
    RenderCommand* getCommand(uint32_t index);
    const SpriteVertex* getVertexBuffer(uint32_t* bytes);
    uint32_t getCount(int32_t kind) const;
    uint32_t getVertexCapacity() const { return mSpriteVerticesCapacity; }

private:
    RenderCommand& _obtainCommand();
    RenderCommand& obtainTyped(uint32_t type);
    void _fillVertexBuffer();
    void zeroCounters();

    int32_t mMode = numModes;
    std::vector<RenderCommand> mCommands;
    SpriteVertex* mVertices = nullptr;
    uint32_t mSpriteVerticesCount = 0;
    uint32_t mSpriteVerticesCapacity = 0;
    uint32_t mCounters[RenderCommand::numTypes] = {};
};
