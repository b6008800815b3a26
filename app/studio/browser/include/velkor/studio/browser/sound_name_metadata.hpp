#pragma once
// Tempo and key read from a sound's file name, as a guess for files the
// sounds index says nothing about. Pure; any thread.

#include <optional>
#include <string>

namespace velkor::studio::browser::StudioSoundNameMetadata {

// A whole tempo from 40 to 300, written before or after "bpm".
std::optional<double> bpm(const std::string& name);
// A note letter, "#" or "b", and " min" or " maj" ("F# min").
std::optional<std::string> key(const std::string& name);

}  // namespace velkor::studio::browser::StudioSoundNameMetadata
