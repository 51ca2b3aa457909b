#pragma once

#include "platform/foundation/MediaPlayers.h"

#include <memory>

namespace platform {

// The players of the session bus that speak MPRIS ("org.mpris.MediaPlayer2.*"): each question
// goes out on a thread of its own with a short timeout, so that a player that hangs holds up
// nothing; the answer comes back on the main run loop. Without a session bus nothing is paused.
std::unique_ptr<MediaPlayers> makeDesktopMediaPlayers();

} // namespace platform
