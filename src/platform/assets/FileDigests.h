#pragma once

#include <optional>
#include <string>

namespace sonotouch::file_digests {

// The SHA-256 of each input file, taken once per run: the asset cache keys a copy by it and the
// run manifest records it, so a grid text of tens of MB is hashed once, not twice. A digest is
// kept with the file's identity as it was read (device, inode, size, modification and change
// times) and given out only while the file still has it: a file changed since is hashed again
// by whoever asks, as it would have been without the memo. Any thread.

/// SHA-256 (64 lowercase hex digits) of the file's bytes, read now, and kept; nullopt when it
/// cannot be read or changed while it was read (nothing is kept then). A file changed in the
/// last moments before is hashed but not kept: its times might not show a change right after.
std::optional<std::string> HashFile(const std::string& path);

/// The digest HashFile kept for this file, when the file is still as it was hashed.
std::optional<std::string> Known(const std::string& path);

/// Forgets every digest (tests, and a process that runs several sessions of changing files).
void Clear();

} // namespace sonotouch::file_digests
