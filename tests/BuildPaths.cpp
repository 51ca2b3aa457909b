/*
 * Returns each build directory as a string, from compile-time macros.
 */
#include "BuildPaths.h"

namespace build_paths {

std::string resourcesDir() { return LUMIQ_RESOURCES_DIR; }
std::string sourceDir() { return LUMIQ_SOURCE_DIR; }
std::string binaryDir() { return LUMIQ_BINARY_DIR; }

}  // namespace build_paths
