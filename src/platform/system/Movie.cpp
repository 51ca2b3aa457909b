#include "platform/system/Movie.h"

#include "platform/foundation/RunLoop.h"

#include <dlfcn.h>
#include <mutex>

namespace platform {

namespace {

// The module's entry, loaded once: next to the program, in the build's module folder, else
// wherever the loader looks.
MovieModuleOpen movieModuleEntry(std::string* why) {
    static MovieModuleOpen entry = nullptr;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        void* module = nullptr;
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            module = ::dlopen((self.parent_path() / kMovieModuleName).c_str(),
                              RTLD_NOW | RTLD_LOCAL);
#ifdef LUMIQ_MODULE_DIR
        if (!module)
            module = ::dlopen((std::filesystem::path(LUMIQ_MODULE_DIR) / kMovieModuleName).c_str(),
                              RTLD_NOW | RTLD_LOCAL);
#endif
        if (!module)
            module = ::dlopen(kMovieModuleName, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* message = ::dlerror();
            failure = message ? message : "the video module cannot be loaded";
            return;
        }
        // The module stays loaded: the movies it made live in it.
        entry = reinterpret_cast<MovieModuleOpen>(::dlsym(module, kMovieModuleOpenSymbol));
        if (!entry)
            failure = "the video module has no entry";
    });
    if (!entry && why)
        *why = failure;
    return entry;
}

void postToMain(std::function<void()> task) {
    RunLoop::main().postFromAnyThread(std::move(task));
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
    if (!std::filesystem::is_regular_file(file, missing)) {
        if (error)
            *error = "no such file: " + file.string();
        return nullptr;
    }
    static const MovieModuleHooks hooks{&postToMain};
    Movie* movie = entry(&hooks, file.c_str(), &why);
    if (!movie && error)
        *error = why;
    return std::shared_ptr<Movie>(movie);
}

} // namespace platform
