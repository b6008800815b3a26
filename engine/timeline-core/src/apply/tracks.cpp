// Creating, ordering and setting up tracks.

#include "apply/tracks.hpp"

#include <fmt/format.h>

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

// One absolute setter: the inverse is the same command with the old value.
template <class Cmd, class Field, class Value>
ApplyResult set_track_field(Project& project, const Cmd& cmd, Field Track::*field, Value Cmd::*value) {
  auto index = require_track_index(project, cmd.track_id);
  if (!index) return std::unexpected(index.error());
  Track& track = project.tracks[*index];
  Cmd inverse = cmd;
  inverse.*value = track.*field;
  track.*field = cmd.*value;
  return CmdEffect::single(std::move(inverse), ChangeScope::track(cmd.track_id));
}

}  // namespace

ApplyResult apply_one(Project& project, const TrackAdd& cmd) {
  if (project.track(cmd.track_id)) return command_failure(K::DuplicateId, cmd.track_id);
  const std::size_t count = project.tracks.size();
  const std::uint64_t at = cmd.index ? *cmd.index : count;
  if (at > count) return command_failure(K::OutOfRange, fmt::format("track index {} out of range 0..={}", at, count));
  project.tracks.insert(project.tracks.begin() + static_cast<std::ptrdiff_t>(at), Track::create(cmd.track_id, cmd.name));
  return CmdEffect::single(TrackRemove{cmd.track_id}, ChangeScope::tracks());
}

ApplyResult apply_one(Project& project, const TrackRename& cmd) {
  return set_track_field(project, cmd, &Track::name, &TrackRename::name);
}

ApplyResult apply_one(Project& project, const TrackReorder& cmd) {
  auto index = require_track_index(project, cmd.track_id);
  if (!index) return std::unexpected(index.error());
  const std::size_t count = project.tracks.size();
  if (cmd.new_index >= count)
    return command_failure(K::OutOfRange, fmt::format("newIndex {} out of range 0..{}", cmd.new_index, count));
  Track moving = std::move(project.tracks[*index]);
  project.tracks.erase(project.tracks.begin() + static_cast<std::ptrdiff_t>(*index));
  project.tracks.insert(project.tracks.begin() + cmd.new_index, std::move(moving));
  return CmdEffect::single(TrackReorder{cmd.track_id, static_cast<std::uint32_t>(*index)}, ChangeScope::tracks());
}

ApplyResult apply_one(Project& project, const TrackSetColor& cmd) {
  return set_track_field(project, cmd, &Track::color, &TrackSetColor::color);
}

ApplyResult apply_one(Project& project, const TrackSetHeight& cmd) {
  return set_track_field(project, cmd, &Track::height_px, &TrackSetHeight::height_px);
}

ApplyResult apply_one(Project& project, const TrackMute& cmd) {
  return set_track_field(project, cmd, &Track::mute, &TrackMute::muted);
}

ApplyResult apply_one(Project& project, const TrackSolo& cmd) {
  return set_track_field(project, cmd, &Track::solo, &TrackSolo::soloed);
}

ApplyResult apply_one(Project& project, const TrackArm& cmd) {
  return set_track_field(project, cmd, &Track::armed, &TrackArm::armed);
}

ApplyResult apply_one(Project& project, const TrackSetInputChannel& cmd) {
  return set_track_field(project, cmd, &Track::inputChannel, &TrackSetInputChannel::channel);
}

}  // namespace velkor::timeline_core
