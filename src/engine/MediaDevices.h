#pragma once

#include "platform/foundation/SoundServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EngineContext;
class SettingBlock;

// The machine's microphones, speakers and cameras, written into the device lists of the
// settings tree (preferences/devices: the input lists of both audio modes, the output lists
// of both modes and of the ringer, the camera list), where the Devices pane and the device
// test read them. Audio devices come from the desktop's sound server and are followed as they
// come and go; cameras are the Video4Linux capture devices, read again at each refresh.
//
// A mode's input or output that nobody has chosen yet becomes the server's default device.
//
// The sound server is connected to on the first follow(), not when the engine starts. Without
// one the lists hold one simulated microphone and one simulated speaker, whose streams the
// device test simulates.
class MediaDevices {
public:
    static constexpr const char* simulatedInput = "Simulated microphone";
    static constexpr const char* simulatedOutput = "Simulated speakers";

    explicit MediaDevices(std::shared_ptr<EngineContext> context);
    ~MediaDevices();
    MediaDevices(const MediaDevices&) = delete;
    MediaDevices& operator=(const MediaDevices&) = delete;

    // Lists the devices now and follows the sound server's changes from now on; each later
    // call lists them again. Changes are told by the phone service's mediaDevicesChanged.
    void follow();
    bool following() const { return following_; }
    // Reads the devices again; true when a list changed (and was told).
    bool refresh();
    // Whether the audio devices are the sound server's (false: simulated, or not yet listed).
    bool real() const { return server_ != nullptr; }
    platform::SoundServer* server() const { return server_.get(); }

    // The server's name of the device the user chose by its description; "" (the server's
    // default) for a choice that is empty or no longer there.
    std::string inputNamed(const std::string& description) const;
    std::string outputNamed(const std::string& description) const;

    const std::vector<platform::SoundDevice>& inputs() const { return inputs_; }
    const std::vector<platform::SoundDevice>& outputs() const { return outputs_; }
    const std::vector<std::string>& cameras() const { return cameras_; }
    // The cameras, for tests: nullptr reads the machine's again.
    void setCameraLister(std::function<std::vector<std::string>()> lister) {
        cameraLister_ = std::move(lister);
    }

private:
    std::shared_ptr<SettingBlock> devicesBlock() const;
    bool writeList(const char* key, const std::vector<std::string>& names);
    void chooseDefaults();

    std::shared_ptr<EngineContext> context_;
    // Kept while the engine lives, so its streams never outlive it.
    std::shared_ptr<platform::SoundServer> server_;
    bool following_ = false;
    std::vector<platform::SoundDevice> inputs_;
    std::vector<platform::SoundDevice> outputs_;
    std::vector<std::string> cameras_;
    std::function<std::vector<std::string>()> cameraLister_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
