#pragma once

#include <string>
#include <string_view>

// Where the tests find the checkout's data and what the build made.
//
// The two folders live in one source that CMake writes into the build folder
// (TestPaths.cpp.in beside this header), never in a definition given to the
// test binaries: a folder in a compile command or in a test source makes
// every object differ between two checkouts, and the compiler cache of one
// clone could serve none of them to another.
namespace zyr_test
{
// The checkout's top folder and the build's top folder, without a final '/'.
std::string_view sourceRoot();
std::string_view buildRoot();

// A path under those folders; `relative` is given without a leading '/'
// ("data/fonts/default.ttf"); an empty one gives the folder itself.
std::string sourcePath(std::string_view relative);
std::string buildPath(std::string_view relative);
}  // namespace zyr_test
