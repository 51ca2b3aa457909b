/*
 * Keeps the device lists in preferences/devices in step with the machine. follow connects once to
 * the shared sound server and registers a watcher that calls refresh. refresh reads inputs,
 * outputs and cameras (simulated audio devices when there is no server), writes their display
 * names into the lists, then lets chooseDefaults fill empty choices. The watcher holds only a weak
 * pointer to alive_, which the destructor clears before unwatching. inputNamed and outputNamed
 * turn a stored display name back into the server's device name.
 */
#include "engine/MediaDevices.h"

#include "engine/EngineContext.h"
#include "engine/PhoneService.h"
#include "engine/SettingLists.h"
#include "engine/V4L2Camera.h"
#include "platform/foundation/Log.h"

namespace {

// A device shows as its description, or as its name when the description is empty. chooseDefaults
// uses the same rule, so its choices match entries of the lists.
std::vector<std::string> descriptions(const std::vector<platform::SoundDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& device : devices)
        names.push_back(device.description.empty() ? device.name : device.description);
    return names;
}

// Matches either the description or the name, so a choice stored as a name (for a device without a
// description) still resolves.
std::string nameOf(const std::vector<platform::SoundDevice>& devices,
                   const std::string& description) {
    if (description.empty())
        return {};
    for (const auto& device : devices)
        if (device.description == description || device.name == description)
            return device.name;
    return {};
}

std::vector<std::string> machineCameras() {
    std::vector<std::string> names;
    for (const auto& camera : V4L2Camera::captureDevices())
        names.push_back(camera.name);
    return names;
}

} // namespace

MediaDevices::MediaDevices(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)) {}

MediaDevices::~MediaDevices() {
    *alive_ = false;
    if (server_ && following_)
        server_->watchDevices(nullptr);
}

std::shared_ptr<SettingBlock> MediaDevices::devicesBlock() const {
    // Null when there is no context, phone or preference tree, and callers then write nothing.
    auto phone = context_ ? context_->phone() : nullptr;
    if (!phone || !phone->getPreferenceSettings())
        return nullptr;
    return phone->getPreferenceSettings()->sub("preferences")->sub("devices");
}

void MediaDevices::follow() {
    // Set before connecting, so a failed connection is not tried again; later calls only refresh.
    if (!following_) {
        following_ = true;
        std::shared_ptr<platform::SoundServer> server = platform::SoundServer::shared();
        std::string whyNot = "no sound server is set up";
        // whyNot keeps its preset text when there is no shared server, and connect may replace it
        // with its own reason.
        if (server && server->connect(&whyNot)) {
            server_ = server;
            std::weak_ptr<bool> alive = alive_;
            // Once the object is destroyed, the lock fails or the flag is false, and refresh is
            // not called.
            server_->watchDevices([this, alive] {
                if (auto living = alive.lock(); living && *living)
                    refresh();
            });
        } else {
            platform::Logf("Sound: %@; the device test simulates its streams", whyNot);
        }
    }
    refresh();
}

bool MediaDevices::writeList(const char* key, const std::vector<std::string>& names) {
    auto block = devicesBlock();
    if (!block)
        return false;
    auto leaf = block->sub(key);
    // An unchanged list returns false, so refresh reports no change for it.
    if (stringListSetting(*leaf) == names)
        return false;
    // The machine's devices are facts of this run, not choices: kept committed so that a
    // rollback of the tree does not empty them.
    setStringListSetting(*leaf, names, true);
    return true;
}

bool MediaDevices::refresh() {
    if (server_) {
        inputs_ = server_->inputs();
        outputs_ = server_->outputs();
    } else {
        inputs_ = {{"simulated-input", simulatedInput}};
        outputs_ = {{"simulated-output", simulatedOutput}};
    }
    cameras_ = cameraLister_ ? cameraLister_() : machineCameras();
    const auto in = descriptions(inputs_);
    const auto out = descriptions(outputs_);
    bool changed = false;
    // Uses |= rather than || so that every list is written even after an earlier one changed.
    for (const char* key : {"headsetModeLineInList", "speakerModeLineInList"})
        changed |= writeList(key, in);
    for (const char* key : {"headsetModeLineOutList", "speakerModeLineOutList",
                            "phoneRingLineOutList"})
        changed |= writeList(key, out);
    changed |= writeList("cameraList", cameras_);
    chooseDefaults();
    // The phone service is told once per refresh, and only when some list differed.
    if (changed)
        if (auto phone = context_ ? context_->phone() : nullptr)
            phone->reportMediaDevicesChanged();
    return changed;
}

// A new user's devices are the server's own choice, so that every pop-up shows a device.
void MediaDevices::chooseDefaults() {
    auto block = devicesBlock();
    if (!block)
        return;
    // Returns the display text of the device called name, else that of the first device, else "".
    // Without a server the name "" matches nothing, so the input becomes "Simulated microphone".
    const auto describe = [](const std::vector<platform::SoundDevice>& devices,
                             const std::string& name) -> std::string {
        for (const auto& device : devices)
            if (device.name == name)
                return device.description.empty() ? device.name : device.description;
        return devices.empty() ? std::string()
                               : (devices.front().description.empty() ? devices.front().name
                                                                      : devices.front().description);
    };
    const std::string input = describe(inputs_, server_ ? server_->defaultInput() : "");
    const std::string output = describe(outputs_, server_ ? server_->defaultOutput() : "");
    for (const auto& [key, value] :
         {std::pair{"headsetModeLineInChoice", input}, std::pair{"speakerModeLineInChoice", input},
          std::pair{"headsetModeLineOutChoice", output},
          std::pair{"speakerModeLineOutChoice", output}}) {
        auto leaf = block->sub(key);
        // Only an empty choice is filled, so a user's choice is never replaced, even when its
        // device is gone.
        if (leaf->stringSetting().empty() && !value.empty())
            leaf->setStringSetting(value, true);
    }
}

std::string MediaDevices::inputNamed(const std::string& description) const {
    return nameOf(inputs_, description);
}

std::string MediaDevices::outputNamed(const std::string& description) const {
    return nameOf(outputs_, description);
}
