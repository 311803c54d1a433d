#pragma once

#include <cstdint>

// How one vertex is laid out: the record shaders and meshes share.
struct VertexLayout
{
    static constexpr uint32_t kMaxAttributes = 8;

    enum Usage : int32_t
    {
        usPosition = 0,
        usTexCoord = 1,
        usColor = 2,
    };

    enum ComponentType : int32_t
    {
        ctFloat = 0,         // 32-bit float
        ctUnsignedByte = 6,  // 8-bit unsigned
    };

    struct Attribute
    {
        int32_t usage;
        uint16_t components;
        int32_t type;
        uint16_t offset;  // bytes from the vertex start
    };

    uint16_t stride;          // bytes from one vertex to the next
    uint16_t attributeCount;  // attributes in use
    Attribute attributes[kMaxAttributes];
    int32_t usageMask;  // bit u for every usage u among the attributes

    // A layout of the given attributes with its usage mask.
    static VertexLayout make(uint16_t stride, const Attribute* attributes, uint16_t count)
    {
        VertexLayout layout{};
        layout.stride = stride;
        for (uint16_t i = 0; i < count && i < kMaxAttributes; ++i)
        {
            layout.attributes[i] = attributes[i];
            layout.usageMask |= 1 << attributes[i].usage;
            ++layout.attributeCount;
        }
        return layout;
    }
};
