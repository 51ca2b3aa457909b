#pragma once

#include <string>

// Where this build's tree, resources and programs are. Only BuildPaths.cpp is compiled with the
// paths, so that no other file's compilation depends on where the tree was checked out (and the
// compiler's cache serves every checkout of the same sources).
namespace build_paths {

std::string resourcesDir();
std::string sourceDir();
std::string binaryDir();

}  // namespace build_paths
