// Commands whose real work happens in the host (generation, imports,
// exports, the loop region): apply_cmd only checks what they name. The take
// lifecycle and the stem-session placeholder track change the model.

#include "apply/takes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "apply/tracks.hpp"

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

// Runs the clip look-up for its error alone and drops the position, for commands that only name a
// clip and never touch it.
std::expected<void, CommandError> require_clip(const Project& project, std::string_view clip_id) {
    auto pos = require_clip_pos(project, clip_id);
    if (!pos) return std::unexpected(pos.error());
    return {};
}

// The same for a track: a caller learns whether the id is known, not where the track sits.
std::expected<void, CommandError> require_track(const Project& project, std::string_view track_id) {
    auto index = require_track_index(project, track_id);
    if (!index) return std::unexpected(index.error());
    return {};
}

// Hands back a pointer to the project's own record, not a copy: promote, discard, purge and
// restore change the take by writing through it. Use it only within the current command, because
// landing another take grows the list of takes and can move its records.
std::expected<TakeRecord*, CommandError> require_take(Project& project, std::string_view take_id) {
    TakeRecord* take = project.take_mut(take_id);
    if (!take) return command_failure(K::UnknownTake, std::string(take_id));
    return take;
}

// Ends a check-only command: a failed check becomes the command's error, a passed one an effect
// that changes nothing.
ApplyResult empty_when(std::expected<void, CommandError> checked) {
    if (!checked) return std::unexpected(checked.error());
    return CmdEffect::none();
}

// Equal bounds are refused too, so an accepted region is at least one tick long: 480 to 480 fails,
// 480 to 481 passes.
ApplyResult refuse_unordered(std::uint64_t start, std::uint64_t end, const char* text) {
    if (start >= end) return command_failure(K::InvalidParams, text);
    return CmdEffect::none();
}

}  // namespace

// The project goes unused here because the loop bounds are compared only with each other, not with
// the content of the timeline.
ApplyResult apply_one(Project&, const TransportLoopSet& cmd) {
    return refuse_unordered(cmd.start_ticks, cmd.end_ticks,
                            "loop startTicks must be before endTicks");
}

ApplyResult apply_one(Project&, const ExportRegion& cmd) {
    return refuse_unordered(cmd.start_ticks, cmd.end_ticks,
                            "export region startTicks must be before endTicks");
}

ApplyResult apply_one(Project& project, const GenSong& cmd) {
    return empty_when(require_track(project, cmd.track_id));
}

ApplyResult apply_one(Project& project, const GenRevise& cmd) {
    // The clip is looked up before the region is compared, so a command with both an unknown clip
    // and a reversed region reports the clip.
    if (auto ok = require_clip(project, cmd.clip_id); !ok) return std::unexpected(ok.error());
    return refuse_unordered(cmd.region_start_ticks, cmd.region_end_ticks,
                            "regionStartTicks must be before regionEndTicks");
}

ApplyResult apply_one(Project& project, const GenExtend& cmd) {
    return empty_when(require_clip(project, cmd.clip_id));
}

ApplyResult apply_one(Project& project, const GenLayer& cmd) {
    // The target track is mandatory, while the context clip is optional and is looked up only when
    // the command carries one.
    if (auto ok = require_track(project, cmd.target_track_id); !ok)
        return std::unexpected(ok.error());
    if (cmd.context_clip_id) return empty_when(require_clip(project, *cmd.context_clip_id));
    return CmdEffect::none();
}

ApplyResult apply_one(Project& project, const GenRetake& cmd) {
    // Any known take passes, whatever its status; only an unknown id is refused.
    auto take = require_take(project, cmd.source_take_id);
    if (!take) return std::unexpected(take.error());
    return CmdEffect::none();
}

ApplyResult apply_one(Project& project, const GenAutocomplete& cmd) {
    return empty_when(require_clip(project, cmd.clip_id));
}

ApplyResult apply_one(Project& project, const GenCover& cmd) {
    return empty_when(require_clip(project, cmd.reference_clip_id));
}

ApplyResult apply_one(Project& project, const GenSeparate& cmd) {
    return empty_when(require_clip(project, cmd.clip_id));
}

ApplyResult apply_one(Project& project, const GenFinalize& cmd) {
    // The status is not compared here either: the look-up alone decides.
    auto take = require_take(project, cmd.draft_take_id);
    if (!take) return std::unexpected(take.error());
    return CmdEffect::none();
}

ApplyResult apply_one(Project& project, const GenLanded& cmd) {
    // Later take commands find their record by id alone, so a second record with the same id must
    // never be added.
    if (project.take(cmd.take_id)) return command_failure(K::DuplicateId, cmd.take_id);
    TakeRecord take;
    take.take_id = cmd.take_id;
    take.request_id = cmd.request_id;
    take.source_command = cmd.source_command;
    take.asset_hashes = cmd.asset_hashes;
    take.engine_identity = cmd.engine_identity;
    // Candidate is the one status that both promote and purge accept, so a take has to start here
    // to be usable.
    take.status = TakeStatus::Candidate;
    project.takes.push_back(std::move(take));
    // Journaled, not undoable: a landed take is a record of what the backend made.
    CmdEffect effect;
    // The effect is filled in by hand because there is no inverse command to give it; it still
    // reports a change so that the takes scope is announced.
    effect.changes = {ChangeScope::takes()};
    effect.mutated = true;
    return effect;
}

// Points a clip at the take's audio and stores in the take what is needed to go back: the clip it
// went into and the source that clip had before.
ApplyResult apply_one(Project& project, const TakePromote& cmd) {
    auto pos = require_clip_pos(project, cmd.target_clip_id);
    if (!pos) return std::unexpected(pos.error());
    auto found = require_take(project, cmd.take_id);
    if (!found) return std::unexpected(found.error());
    TakeRecord& take = **found;
    if (take.status == TakeStatus::Promoted)
        return command_failure(K::TakeState,
                               fmt::format("take {} is already promoted", cmd.take_id));
    // A discarded or purged take has no audio to promote.
    if (take.status != TakeStatus::Candidate)
        return command_failure(K::TakeState,
                               fmt::format("take {} is not an un-promoted candidate", cmd.take_id));
    std::string asset;
    // A "mix" entry wins over everything else. Without one, a lone entry is used whatever its key:
    // {mix: a, drums: b} gives a, {drums: b} gives b. {drums: b, bass: c} is refused, and so is an
    // empty map, since neither names a single source for the clip.
    if (auto mix = take.asset_hashes.find("mix"); mix != take.asset_hashes.end()) {
        asset = mix->second;
    } else if (take.asset_hashes.size() == 1) {
        asset = take.asset_hashes.begin()->second;
    } else {
        return command_failure(
            K::TakeState, fmt::format("take {} is per-stem; promote stems via a txn", cmd.take_id));
    }
    // A second promotion into the same clip would record the first take's
    // audio as its prior asset, and discarding the two in turn would then
    // restore the wrong audio.
    for (const TakeRecord& other : project.takes)
        if (other.status == TakeStatus::Promoted && other.promoted_into == cmd.target_clip_id)
            return command_failure(
                K::TakeState,
                fmt::format("clip {} already plays promoted take {}; discard that take first",
                            cmd.target_clip_id, other.take_id));

    // The position found at the top still holds, because nothing between the look-up and this
    // point adds or removes a track or clip.
    Track& track = project.tracks[pos->track];
    Clip& clip = track.clips[pos->clip];
    // The old source must be saved before the next line overwrites it; it is the only record of
    // what the clip played.
    take.prior_asset = clip.source_id;
    clip.source_id = std::move(asset);
    take.status = TakeStatus::Promoted;
    take.promoted_into = cmd.target_clip_id;
    // The inverse carries just the take id. Discard reads the clip and the old source from the
    // fields written above, so all three of them must be set together.
    return CmdEffect::single(TakeDiscard{cmd.take_id},
                             {ChangeScope::takes(), ChangeScope::clips(track.id)});
}

// Undoes a promotion: the clip gets its earlier source back and the take becomes a candidate that
// can be promoted again.
ApplyResult apply_one(Project& project, const TakeDiscard& cmd) {
    auto found = require_take(project, cmd.take_id);
    if (!found) return std::unexpected(found.error());
    TakeRecord& take = **found;
    if (take.status != TakeStatus::Promoted)
        return command_failure(
            K::TakeState,
            fmt::format(
                "take {} is not promoted; v1 journals discard only as un-promote (candidate "
                "cleanup is a host/io concern, see proposal P5)",
                cmd.take_id));
    // Both optional fields are tested before they are dereferenced, and before the first write, so
    // a refused discard leaves clip and take as they were.
    if (!take.promoted_into)
        return command_failure(K::TakeState,
                               fmt::format("take {} has no promoted clip", cmd.take_id));
    // The clip may have been removed since the promotion; the take then stays promoted and the
    // look-up error is returned.
    auto pos = require_clip_pos(project, *take.promoted_into);
    if (!pos) return std::unexpected(pos.error());
    if (!take.prior_asset)
        return command_failure(K::TakeState,
                               fmt::format("take {} has no prior asset", cmd.take_id));

    Track& track = project.tracks[pos->track];
    track.clips[pos->clip].source_id = *take.prior_asset;
    // Copies the clip id while promoted_into still holds it; built after the reset below, the
    // inverse would have no target.
    TakePromote inverse{cmd.take_id, *take.promoted_into};
    take.status = TakeStatus::Candidate;
    take.promoted_into.reset();
    take.prior_asset.reset();
    return CmdEffect::single(std::move(inverse),
                             {ChangeScope::takes(), ChangeScope::clips(track.id)});
}

// Marks a candidate offline. The record and its hashes stay in the project, which is why the
// inverse needs nothing but the id. A promoted take is refused and has to be discarded first.
ApplyResult apply_one(Project& project, const TakePurge& cmd) {
    auto found = require_take(project, cmd.take_id);
    if (!found) return std::unexpected(found.error());
    if ((*found)->status != TakeStatus::Candidate)
        return command_failure(K::TakeState,
                               fmt::format("take {} is not an un-promoted candidate", cmd.take_id));
    (*found)->status = TakeStatus::Offline;
    return CmdEffect::single(TakeRestore{cmd.take_id}, ChangeScope::takes());
}

// Accepts only an offline take, so purge and restore are exact opposites and neither can disturb a
// promoted one.
ApplyResult apply_one(Project& project, const TakeRestore& cmd) {
    auto found = require_take(project, cmd.take_id);
    if (!found) return std::unexpected(found.error());
    if ((*found)->status != TakeStatus::Offline)
        return command_failure(K::TakeState, fmt::format("take {} is not offline", cmd.take_id));
    (*found)->status = TakeStatus::Candidate;
    return CmdEffect::single(TakePurge{cmd.take_id}, ChangeScope::takes());
}

// Auditioning leaves the model alone; the take only has to exist.
ApplyResult apply_one(Project& project, const TakeAuditionMix& cmd) {
    auto take = require_take(project, cmd.take_id);
    if (!take) return std::unexpected(take.error());
    return CmdEffect::none();
}

ApplyResult apply_one(Project& project, const ImportAudio& cmd) {
    return empty_when(require_track(project, cmd.target_track_id));
}

ApplyResult apply_one(Project& project, const ImportStems& cmd) {
    return empty_when(require_track(project, cmd.target_track_id));
}

ApplyResult apply_one(Project& project, const StudioImportStemSession& cmd) {
    // The id is derived from the session, so session s1 always gives trk_stems_s1. Importing it
    // again is refused for as long as that track exists.
    std::string track_id = fmt::format("trk_stems_{}", cmd.stem_session_id);
    if (project.track(track_id)) return command_failure(K::DuplicateId, track_id);
    project.tracks.push_back(
        Track::create(track_id, fmt::format("Stem Session {}", cmd.stem_session_id)));
    // The id is moved only now, after the duplicate check and the new track have used it.
    return CmdEffect::single(TrackRemove{std::move(track_id)}, ChangeScope::tracks());
}

}  // namespace velkor::timeline_core
