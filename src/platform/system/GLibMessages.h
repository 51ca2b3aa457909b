#pragma once

namespace platform {

// GLib's messages (its own and those of the libraries built on it: GIO, Pango, the media
// framework, the address book's client) and the texts of g_print and g_printerr go to the log,
// never straight to standard output or error, which a reader that takes nothing (a full pipe)
// would hold the printing thread on, the main thread among them. What GLib's own writer leaves
// out (debug and informational messages unless G_MESSAGES_DEBUG names their domain) is left
// out. Called once, at start, before anything has logged through GLib.
void sendGLibMessagesToLog();

} // namespace platform
