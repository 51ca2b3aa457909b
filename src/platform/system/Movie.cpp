/*
 * Opens a video through a separately loaded module. The module's entry is looked up once and
 * reused. open passes it hooks for posting to the main run loop and for logging, together with the
 * file path and a place for the error. available only checks that the module loads.
 */
#include "platform/system/Movie.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"


namespace platform {

namespace {

// The module's entry, loaded once.
MovieModuleOpen movieModuleEntry(std::string* why) {
    static ModuleEntrySlot slot;
    return reinterpret_cast<MovieModuleOpen>(moduleEntry(
        slot, kMovieModuleName, kMovieModuleOpenSymbol, "the video module", why));
}

void postToMain(std::function<void()> task) {
    RunLoop::main().postFromAnyThread(std::move(task));
}

void logLine(const std::string& line) {
    Log(line);
}

} // namespace

bool Movie::available(std::string* error) {
    return movieModuleEntry(error) != nullptr;
}

std::shared_ptr<Movie> Movie::open(const std::filesystem::path& file, std::string* error) {
    std::string why;
    MovieModuleOpen entry = movieModuleEntry(&why);
    if (!entry) {
        if (error)
            *error = why;
        return nullptr;
    }
    std::error_code missing;
    // A file whose status cannot be read counts as missing, and the module is never given it.
    if (!std::filesystem::is_regular_file(file, missing)) {
        if (error)
            *error = "no such file: " + file.string();
        return nullptr;
    }
    // Static, so the hooks outlive every movie the module returns.
    static const MovieModuleHooks hooks{&postToMain, &logLine};
    Movie* movie = entry(&hooks, file.c_str(), &why);
    if (!movie && error)
        *error = why;
    // When the module returns nullptr, the result is an empty shared pointer.
    return std::shared_ptr<Movie>(movie);
}

} // namespace platform
