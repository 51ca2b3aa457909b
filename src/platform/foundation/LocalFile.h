#pragma once

#include <cstddef>
#include <string>

namespace platform {

// How reading a local file ended.
struct LocalReadResult {
    enum class Status { Loaded, Missing, NotRegularFile, TooLarge, Failed };
    Status status = Status::Failed;
    std::string bytes;
};

// Reads a regular file of at most `maxBytes`: a device, a FIFO, a socket or a folder is never
// read, and opening one never waits (it is opened without blocking and looked at before a
// byte is read); a file that grows past the limit while it is read is refused as well.
LocalReadResult readLocalFile(const std::string& path, std::size_t maxBytes);

} // namespace platform
