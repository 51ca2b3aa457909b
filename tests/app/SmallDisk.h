#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>

namespace app_test {

// A small disk of its own (a tmpfs) mounted over a folder for one test, which the test fills
// to the last byte when it wants the disk full and empties again. Mounting takes the right to
// mount (root, or CAP_SYS_ADMIN); `mounted()` says whether it was given, `error()` why not.
// The disk is detached when the object goes: files still open on it stay readable until
// closed, and the folder shows what it held before.
class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.c_str()) == 0;
        if (!mounted_)
            error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        release();
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

    // Takes every byte left with a file of its own.
    void fill() {
        std::ofstream filler(fillerPath(), std::ios::binary | std::ios::app);
        const std::string chunk(64 * 1024, 'f');
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
            filler.flush();
        // What is left is smaller than a chunk: byte by byte.
        filler.clear();
        while (filler.put('f') && filler.flush()) {
        }
    }
    // Gives back what fill took.
    void release() {
        std::error_code ignored;
        std::filesystem::remove(fillerPath(), ignored);
    }

private:
    std::filesystem::path fillerPath() const { return folder_ / ".filler"; }

    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace app_test
