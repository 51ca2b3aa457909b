#include "engine/CallRecording.h"

#include "engine/VisibleText.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

void put16(std::vector<char>& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::vector<char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

} // namespace

std::string CallRecording::safeName(const std::string& text) {
    // Outside letters, digits, "-", "." and blanks, the ASCII of an address (":", "@", "/")
    // becomes "_"; then the rule of received file names.
    std::string narrowed = text;
    for (char& c : narrowed) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !(std::isalnum(u) || c == ' ' || c == '-' || c == '.'))
            c = '_';
    }
    std::string name = visible_text::safeNamePart(narrowed);
    platform::text_encoding::cutUtf8(name, 60);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? std::string("call") : name;
}

std::optional<std::filesystem::path> CallRecording::write(const std::filesystem::path& folder,
                                                          const std::string& party,
                                                          double seconds) {
    std::error_code error;
    if (folder.empty())
        return std::nullopt;
    // A call holds other people's voices: the folder made for recordings and each recording
    // are the user's alone, whatever the umask. A folder that is there already is left as the
    // user set it.
    if (!platform::createMissingPrivateFolders(folder))
        return std::nullopt;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H.%M.%S", &local);
    const std::string base = "Call with " + safeName(party) + " " + stamp.data();
    std::filesystem::path file = folder / (base + ".wav");

    const double length = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.25, 600.0);
    const auto samples = static_cast<std::uint32_t>(length * sampleRate);
    std::vector<char> data;
    data.reserve(44 + samples * 2);
    data.insert(data.end(), {'R', 'I', 'F', 'F'});
    put32(data, 36 + samples * 2);
    data.insert(data.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(data, 16);
    put16(data, 1); // PCM
    put16(data, 1); // mono
    put32(data, sampleRate);
    put32(data, sampleRate * 2);
    put16(data, 2);
    put16(data, 16);
    data.insert(data.end(), {'d', 'a', 't', 'a'});
    put32(data, samples * 2);
    // The line's quiet comfort noise: a soft hum, so that players show a level.
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double value = 200.0 * std::sin(2 * M_PI * 140.0 * i / sampleRate);
        put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }

    // A new file only: a name taken meanwhile (or a link put there) is never written through.
    int fd = -1;
    for (int n = 2; fd < 0; ++n) {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || n > 1000))
            return std::nullopt;
        if (fd < 0)
            file = folder / (base + " " + std::to_string(n) + ".wav");
    }
    const char* next = data.data();
    std::size_t left = data.size();
    bool written = true;
    while (left > 0) {
        const ssize_t wrote = ::write(fd, next, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            written = false;
            break;
        }
        next += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0)
        written = false;
    if (written)
        return file;
    std::filesystem::remove(file, error);
    return std::nullopt;
}
