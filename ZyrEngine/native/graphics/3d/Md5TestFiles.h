#pragma once

#include "testing/LogCapture.h"

#include <string>

// Small MD5 files made by hand for the tests, and their broken variants.
namespace md5_test
{
// Three joints: a root, an arm one unit along x turned -90 degrees about z
// (w derived negative), and a hand one unit along the arm's x.
inline std::string joints()
{
    return "joints {\n"
           "\t\"root\"\t-1 ( 0 0 0 ) ( 0 0 0 )\t\t// origin\n"
           "\t\"arm\"\t0 ( 1 0 0 ) ( 0 0 0.7071068 )\n"
           "\t\"hand\"\t1 ( 1 0 0 ) ( 0 0 0 )\n"
           "}\n";
}

// Four vertices in the z = 0 plane, two triangles. Vertex 3 has five
// weights of bias 0.2 and one below the bias threshold that would move it far away.
inline std::string meshBlock()
{
    return "mesh {\n"
           "\tshader \"hero_skin\"\n"
           "\tnumverts 4\n"
           "\tvert 0 ( 0 0 ) 0 1\n"
           "\tvert 1 ( 1 0 ) 1 1\n"
           "\tvert 2 ( 0 1 ) 2 1\n"
           "\tvert 3 ( 1 1 ) 3 6\n"
           "\tnumtris 2\n"
           "\ttri 0 0 1 2\n"
           "\ttri 1 2 1 3\n"
           "\tnumweights 9\n"
           "\tweight 0 0 1.0 ( 0 0 0 )\n"
           "\tweight 1 1 1.0 ( 1 0 0 )\n"
           "\tweight 2 2 1.0 ( 0 1 0 )\n"
           "\tweight 3 0 0.2 ( 1 1 0 )\n"
           "\tweight 4 1 0.2 ( 1 1 0 )\n"
           "\tweight 5 2 0.2 ( 1 1 0 )\n"
           "\tweight 6 0 0.2 ( 1 1 0 )\n"
           "\tweight 7 1 0.2 ( 1 1 0 )\n"
           "\tweight 8 2 0.0005 ( 100 100 100 )\n"
           "}\n";
}

inline std::string mesh()
{
    return "MD5Version 10\ncommandline \"\"\n\nnumJoints 3\nnumMeshes 1\n\n" + joints() + "\n" + meshBlock();
}

// A chain of `count` joints, each one unit along x from its parent, and a
// one-triangle mesh.
inline std::string chainMesh(int count)
{
    std::string text = "MD5Version 10\nnumJoints " + std::to_string(count) + "\nnumMeshes 1\njoints {\n";
    for (int k = 0; k < count; ++k)
        text += "\t\"j" + std::to_string(k) + "\" " + std::to_string(k - 1) + " ( 1 0 0 ) ( 0 0 0 )\n";
    return text + "}\nmesh {\n numverts 3\n vert 0 ( 0 0 ) 0 1\n vert 1 ( 1 0 ) 1 1\n vert 2 ( 0 1 ) 2 1\n"
                  " numtris 1\n tri 0 0 1 2\n numweights 3\n weight 0 0 1 ( 0 0 0 )\n"
                  " weight 1 0 1 ( 1 0 0 )\n weight 2 0 1 ( 0 1 0 )\n}\n";
}

// Two joints over three frames. The root moves along x and turns about z
// (components 0 and 1); the hand follows it one unit along its x.
inline std::string anim(const std::string& frameRate = "30", int frames = 3)
{
    std::string text = "MD5Version 10\ncommandline \"\"\n\nnumFrames " + std::to_string(frames) +
                       "\nnumJoints 2\nframeRate " + frameRate +
                       "\nnumAnimatedComponents 2\n\n"
                       "hierarchy {\n\t\"root\"\t-1 33 0\n\t\"hand\"\t0 0 2\n}\n\nbounds {\n";
    for (int f = 0; f < frames; ++f)
        text += "\t( -1 -1 -1 ) ( 1 1 1 )\n";
    text += "}\n\nbaseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t( 1 0 0 ) ( 0 0 0 )\n}\n\n";
    const char* components[] = {"0 0", "2 0.7071068", "4 0"};
    for (int f = 0; f < frames; ++f)
        text += "frame " + std::to_string(f) + " {\n\t" + components[f % 3] + "\n}\n\n";
    return text;
}

// The text with its first `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Records of one level ("[?]", "[!!!ERROR!!!]") holding `text`.
inline int countAtLevel(const zyr_test::LogCapture& log, const std::string& tag, const std::string& text)
{
    int n = 0;
    for (const std::string& record : log.records())
        n += record.rfind(tag, 0) == 0 && record.find(text) != std::string::npos ? 1 : 0;
    return n;
}
}  // namespace md5_test
