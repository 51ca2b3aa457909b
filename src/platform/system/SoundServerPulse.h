#pragma once

#include "platform/foundation/SoundServer.h"

#include <memory>

namespace platform {

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio service), reached
// through libpulse, which is loaded when the server is first connected to, not at start.
// Monitors of outputs are not offered as inputs, though they can be measured by name.
std::unique_ptr<SoundServer> makeDesktopSoundServer();

} // namespace platform
