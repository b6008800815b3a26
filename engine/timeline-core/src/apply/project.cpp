// Project-wide settings and the arrangement labels (sections, markers).

#include "apply/project.hpp"

#include <algorithm>

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const ProjectSetTempo& cmd) {
    // The number is parsed before anything is written, so a tempo that Bpm refuses leaves the
    // project as it was.
    auto bpm = Bpm::from_json_number(cmd.bpm);
    if (!bpm) return std::unexpected(bpm.error());
    // The undo carries the number as it was last sent, not one computed back from the tempo map,
    // so undoing brings back the same wire value.
    ProjectSetTempo inverse{project.bpm_wire};
    project.tempo.set_single(*bpm);
    project.bpm_wire = cmd.bpm;
    // This has to follow the tempo change, since values derived from the tempo would otherwise be
    // rebuilt from the old one.
    project.rematerialize_all();
    return CmdEffect::single(std::move(inverse), ChangeScope::tempo());
}

ApplyResult apply_one(Project& project, const ProjectSetTimeSig& cmd) {
    // Both halves of the signature are captured before the pair is replaced; no value is refused
    // in this branch.
    ProjectSetTimeSig inverse{project.time_sig.numerator, project.time_sig.denominator};
    project.time_sig = {cmd.numerator, cmd.denominator};
    return CmdEffect::single(std::move(inverse), ChangeScope::project());
}

ApplyResult apply_one(Project& project, const ProjectSetPhaseAnchor& cmd) {
    ProjectSetPhaseAnchor inverse{project.phase_anchor_ticks};
    project.phase_anchor_ticks = cmd.anchor_ticks;
    return CmdEffect::single(std::move(inverse), ChangeScope::project());
}

ApplyResult apply_one(Project& project, const ProjectSetKey& cmd) {
    ProjectSetKey inverse{project.key};
    project.key = cmd.key;
    return CmdEffect::single(std::move(inverse), ChangeScope::project());
}

// Creates or updates, depending on whether the id is already present, and the undo differs
// accordingly: a section.set with the old fields for an update, a section.remove for a new id.
// Setting "a" from tick 0 to tick 960 therefore undoes to a set at 0.
ApplyResult apply_one(Project& project, const SectionSet& cmd) {
    Section* existing = project.section(cmd.section_id);
    std::optional<Cmd> inverse;
    if (existing) {
        inverse = SectionSet{existing->id, existing->name, existing->start_ticks, existing->color};
        // Only these three fields are overwritten; the section's extra data stays with it through
        // an update.
        existing->name = cmd.name;
        existing->start_ticks = cmd.start_ticks;
        existing->color = cmd.color;
    } else {
        inverse = SectionRemove{cmd.section_id};
        project.sections.push_back(
            Section{cmd.section_id, cmd.name, cmd.start_ticks, cmd.color, {}});
    }
    // Sorting comes last because a new or moved start can change the order. It may also move
    // elements, so the pointer found above must not be used after it.
    project.sort_sections_markers();
    return CmdEffect::single(std::move(*inverse), ChangeScope::sections());
}

ApplyResult apply_one(Project& project, const SectionRemove& cmd) {
    auto it = std::find_if(project.sections.begin(), project.sections.end(),
                           [&](const Section& s) { return s.id == cmd.section_id; });
    if (it == project.sections.end())
        return command_failure(CommandErrorKind::UnknownSection, cmd.section_id);
    // The undo is a section.set, which has no place for extra data, so a section that holds some
    // is refused while it is still intact.
    if (auto ok = refuse_unrestorable_extra("section.remove", "section", cmd.section_id,
                                            it->extra.size());
        !ok)
        return std::unexpected(ok.error());
    // Captured before the erase, which invalidates the iterator. The remaining sections keep their
    // order, so no sort is needed.
    SectionSet inverse{it->id, it->name, it->start_ticks, it->color};
    project.sections.erase(it);
    return CmdEffect::single(std::move(inverse), ChangeScope::sections());
}

// Works like section.set: a known id is updated and undone with its old position, label and color,
// while a new id is appended and undone by removal.
ApplyResult apply_one(Project& project, const MarkerSet& cmd) {
    Marker* existing = project.marker(cmd.marker_id);
    std::optional<Cmd> inverse;
    if (existing) {
        inverse =
            MarkerSet{existing->id, existing->position_ticks, existing->label, existing->color};
        existing->position_ticks = cmd.position_ticks;
        existing->label = cmd.label;
        existing->color = cmd.color;
    } else {
        inverse = MarkerRemove{cmd.marker_id};
        project.markers.push_back(
            Marker{cmd.marker_id, cmd.position_ticks, cmd.label, cmd.color, {}});
    }
    project.sort_sections_markers();
    return CmdEffect::single(std::move(*inverse), ChangeScope::markers());
}

ApplyResult apply_one(Project& project, const MarkerRemove& cmd) {
    auto it = std::find_if(project.markers.begin(), project.markers.end(),
                           [&](const Marker& m) { return m.id == cmd.marker_id; });
    if (it == project.markers.end())
        return command_failure(CommandErrorKind::UnknownMarker, cmd.marker_id);
    // As with sections, extra data would be lost on undo because marker.set cannot carry it, so
    // the removal is refused first.
    if (auto ok =
            refuse_unrestorable_extra("marker.remove", "marker", cmd.marker_id, it->extra.size());
        !ok)
        return std::unexpected(ok.error());
    MarkerSet inverse{it->id, it->position_ticks, it->label, it->color};
    project.markers.erase(it);
    return CmdEffect::single(std::move(inverse), ChangeScope::markers());
}

}  // namespace velkor::timeline_core
