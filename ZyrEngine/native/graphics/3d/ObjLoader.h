#pragma once

#include "core/file/File.h"
#include "graphics/render/VertexLayout.h"

#include <cstdint>

class Mesh;

// Wavefront OBJ triangles as an unindexed mesh for non-skinned models. Only
// "v", "vn", "vt" (three values) and "f" lines whose corners give all three
// numbers ("p/t/n") are read; every other line is ignored.
namespace obj_loader
{
// The longest line the reader returns; a longer one goes on as a line of its own.
constexpr uint32_t kMaxLineLength = 511;

// Output vertex: position (3 floats), texture coordinates (2), normal (3).
constexpr uint16_t kVertexStride = 32;
constexpr uint16_t kTexCoordOffset = 12;
// The layout record has no usage for normals: they follow the texture
// coordinates inside the stride, at this offset.
constexpr uint16_t kNormalOffset = 20;

// Position and texture coordinates with the 32-byte stride.
const VertexLayout& vertexLayout();

// The next line of [cursor, end) into `line` (zero-terminated, at most
// kMaxLineLength characters); the carriage returns and line feeds after it
// are skipped. False, with an empty line, when nothing is left.
bool readLine(const char*& cursor, const char* end, char (&line)[kMaxLineLength + 1]);

// The new mesh of the file's triangles, or null after a logged failure.
// Corners come in reverse order, positions turned by +90 degrees about y,
// texture v flipped, normals as read.
Mesh* loadMesh(const char* path, file::StorageType storage);
}  // namespace obj_loader
