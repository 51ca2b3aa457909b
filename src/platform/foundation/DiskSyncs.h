#pragma once

namespace platform {

// While a launch is being shown, FileManager::writeAtomically does not wait for the disk: the
// file is written and renamed into place at once (a killed process loses nothing: the data is
// the system's), and synced to the disk with its folder when the hold ends. The hold ends at
// releaseDiskSyncs(), `seconds` after it began (looked at by the next write), or when the
// process ends normally; what it puts off is the syncs alone, which guard against a power cut.
void holdDiskSyncs(double seconds);
// Ends the hold; the files written during it are synced on a thread of their own, each once.
void releaseDiskSyncs();

} // namespace platform
