#include "platform/foundation/SharedLibrary.h"

#include <filesystem>
#include <system_error>

namespace platform {

void* moduleEntry(ModuleEntrySlot& slot, const char* fileName, const char* symbol,
                  std::string_view what, std::string* why,
                  const std::function<void(const std::string&)>& failed) {
    std::call_once(slot.once, [&] {
        void* module = nullptr;
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            module = ::dlopen((self.parent_path() / fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef LUMIQ_MODULE_DIR
        if (!module)
            module = ::dlopen((std::filesystem::path(LUMIQ_MODULE_DIR) / fileName).c_str(),
                              RTLD_NOW | RTLD_LOCAL);
#endif
        if (!module)
            module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* message = ::dlerror();
            slot.failure = message ? message : std::string(what) + " cannot be loaded";
        } else if (slot.entry = ::dlsym(module, symbol); !slot.entry) {
            slot.failure = std::string(what) + " has no entry";
        }
        if (!slot.entry && failed)
            failed(slot.failure);
    });
    if (!slot.entry && why)
        *why = slot.failure;
    return slot.entry;
}

} // namespace platform
