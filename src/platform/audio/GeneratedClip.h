#pragma once

#include <memory>
#include <string_view>

namespace sonotouch {

class AudioClip;

/// True for texts that name a generated clip ("tone:…", "silence:…") rather than a file.
bool IsGeneratedClip(std::string_view text);
/// A clip made from a text: "tone:<Hz>:<seconds>" (sine with 5 ms fades) or
/// "silence:<seconds>"; mono, 44 100 Hz. InputError naming the text when it is malformed.
std::shared_ptr<AudioClip> MakeGeneratedClip(std::string_view text);

} // namespace sonotouch
