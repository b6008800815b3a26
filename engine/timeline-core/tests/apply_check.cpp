#include "apply_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "velkor/timeline_core/catalog.hpp"

namespace velkor::timeline_core::testing {

namespace {

// Where an undo puts a record back at the end of an unsorted list instead
// of its old place; those lists are compared as sets. Path segments are
// object keys, "*" is every element of an array.
struct UndoReorder {
    std::string_view command;
    std::vector<std::string_view> path;
};

const std::vector<UndoReorder>& undo_reorders() {
    static const std::vector<UndoReorder> table{
        // device.add appends: a removed device returns at the end of its track.
        {"device.remove", {"tracks", "*", "devices"}},
        // route.node.add and route.connect append.
        {"route.node.remove", {"routing", "nodes"}},
        {"route.node.remove", {"routing", "edges"}},
        {"route.disconnect", {"routing", "edges"}},
        {"track.remove", {"routing", "edges"}},
    };
    return table;
}

void sort_at(nlohmann::json& node, const std::vector<std::string_view>& path, std::size_t depth) {
    if (depth == path.size()) {
        if (!node.is_array()) return;
        std::vector<std::string> dumped;
        for (const auto& item : node)
            dumped.push_back(item.dump());
        std::sort(dumped.begin(), dumped.end());
        nlohmann::json sorted = nlohmann::json::array();
        for (const auto& d : dumped)
            sorted.push_back(nlohmann::json::parse(d));
        node = std::move(sorted);
        return;
    }
    if (path[depth] == "*") {
        if (node.is_array())
            for (auto& item : node)
                sort_at(item, path, depth + 1);
        return;
    }
    if (node.is_object()) {
        auto it = node.find(std::string(path[depth]));
        if (it != node.end()) sort_at(*it, path, depth + 1);
    }
}

// take.discard, the undo of take.promote, always returns a take to the
// candidates: promoting an offline or discarded take and undoing it leaves a
// candidate.
constexpr std::string_view kStatusNotRestored = "take.promote";

void candidate_statuses(nlohmann::json& snap) {
    auto takes = snap.find("takes");
    if (takes == snap.end() || !takes->is_array()) return;
    for (auto& take : *takes) {
        auto status = take.find("status");
        if (status != take.end() && (*status == "offline" || *status == "discarded"))
            *status = "candidate";
    }
}

bool has_reorder(std::string_view command) {
    const auto& t = undo_reorders();
    return command == kStatusNotRestored ||
           std::any_of(t.begin(), t.end(),
                       [&](const UndoReorder& r) { return r.command == command; });
}

// The commands whose journal inverse is not the head of their undo.
bool inverse_heads_elsewhere(const Cmd& cmd, const Project& before) {
    if (cmd.name() == "clip.split" || cmd.name() == "autolane.clear") return true;
    if (const auto* rm = cmd.get_if<ClipRemove>()) {
        const Clip* clip = before.clip(rm->clip_id);
        return clip && clip->kind == ClipKind::Midi;
    }
    return false;
}

std::vector<NamedGen>& registry() {
    static std::vector<NamedGen> gens;
    return gens;
}

// Whether the writer takes the string: it refuses text that is not UTF-8 (it
// throws), so such a string has no text to compare. Plain ASCII always goes.
bool writable(const std::string& s) {
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

bool same_json_text(const nlohmann::json& a, const nlohmann::json& b) {
    using V = nlohmann::json::value_t;
    // The writer prints a non-finite number as null.
    const auto as_written = [](const nlohmann::json& j) {
        return j.is_number_float() && !std::isfinite(j.get<double>()) ? V::null : j.type();
    };
    const V ta = as_written(a), tb = as_written(b);
    const auto integer = [](V t) { return t == V::number_integer || t == V::number_unsigned; };
    if (integer(ta) && integer(tb)) {
        // A signed and an unsigned integer print alike when their values are equal.
        if (ta == tb) return a == b;
        const auto& neg = ta == V::number_integer ? a : b;
        const auto& pos = ta == V::number_integer ? b : a;
        const auto s = neg.get<std::int64_t>();
        return s >= 0 && static_cast<std::uint64_t>(s) == pos.get<std::uint64_t>();
    }
    if (ta != tb) return false;
    switch (ta) {
        case V::null:
        case V::discarded:
            return true;
        case V::boolean:
            return a.get<bool>() == b.get<bool>();
        case V::number_float: {
            // Two finite numbers print alike exactly when they are the same number:
            // the shortest text that reads back as it (so 0.0 and -0.0 differ).
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case V::string: {
            const auto& x = a.get_ref<const std::string&>();
            const auto& y = b.get_ref<const std::string&>();
            return x == y && writable(x);
        }
        case V::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_json_text(a[i], b[i])) return false;
            return true;
        }
        case V::object: {
            if (a.size() != b.size()) return false;
            // Objects are written in key order, and both hold their keys sorted.
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
                if (x.key() != y.key() || !writable(x.key()) || !same_json_text(*x, *y))
                    return false;
            return true;
        }
        default:  // binary: not a snapshot's
            return a.dump() == b.dump();
    }
}

nlohmann::json undo_comparable_snapshot(const Project& project, std::string_view command) {
    nlohmann::json snap = project_snapshot(project);
    for (const auto& r : undo_reorders())
        if (r.command == command) sort_at(snap, r.path, 0);
    if (command == kStatusNotRestored) candidate_statuses(snap);
    return snap;
}

ApplyResult check_apply(Project& project, const Cmd& cmd) {
    // The copy is a plain value: its snapshot is the one taken before, written only where it is
    // compared (a snapshot of a grown project is most of a long sequence's time).
    const Project before = project;
    const std::string name(cmd.name());
    ApplyResult result = project.apply_cmd(cmd);
    if (!result) {
        const nlohmann::json now = project_snapshot(project), was = project_snapshot(before);
        if (!same_json_text(now, was))
            EXPECT_EQ(now.dump(), was.dump()) << name << " was refused ("
                                              << result.error().message()
                                              << ") but changed the snapshot";
        EXPECT_TRUE(project == before) << name << " was refused but changed the project";
        return result;
    }

    const CmdEffect& effect = *result;
    if (!effect.mutated) {
        EXPECT_FALSE(effect.inverse.has_value()) << name;
        EXPECT_TRUE(effect.undo_sequence.empty()) << name;
        EXPECT_TRUE(effect.changes.empty()) << name;
        EXPECT_TRUE(project == before) << name << " reported no change but changed the project";
        return result;
    }
    EXPECT_FALSE(effect.changes.empty()) << name << " changed the project without a change scope";
    const CommandSpec* spec = Catalog::get().spec(name);
    if (spec && spec->undoable) {
        EXPECT_TRUE(effect.inverse.has_value()) << name << " is undoable but produced no inverse";
        EXPECT_FALSE(effect.undo_sequence.empty()) << name;
        if (effect.inverse && !effect.undo_sequence.empty() &&
            !inverse_heads_elsewhere(cmd, before)) {
            EXPECT_TRUE(effect.undo_sequence.front() == *effect.inverse)
                << name << ": the inverse must head the undo sequence";
        }
    }
    if (!spec || !spec->undoable || effect.undo_sequence.empty()) return result;

    Project undone = project;
    for (std::size_t i = 0; i < effect.undo_sequence.size(); ++i) {
        const Cmd& step = effect.undo_sequence[i];
        auto r = undone.apply_cmd(step);
        if (!r) {
            ADD_FAILURE() << name << ": undo step " << i << " (" << step.envelope().dump()
                          << ") was refused: " << r.error().message()
                          << "\nforward: " << cmd.envelope().dump();
            return result;
        }
    }
    const nlohmann::json restored = undo_comparable_snapshot(undone, name);
    const nlohmann::json was = undo_comparable_snapshot(before, name);
    if (!same_json_text(restored, was))
        EXPECT_EQ(restored.dump(), was.dump())
            << name << ": undo did not restore the project\nforward: " << cmd.envelope().dump();
    if (!has_reorder(name)) {
        EXPECT_TRUE(undone == before)
            << name << ": undo restored the snapshot but not every field\nforward: "
            << cmd.envelope().dump();
    }
    return result;
}

CmdGenRegistration::CmdGenRegistration(std::string_view area, CmdGen gen) {
    registry().push_back(NamedGen{std::string(area), gen});
    std::sort(registry().begin(), registry().end(),
              [](const NamedGen& a, const NamedGen& b) { return a.area < b.area; });
}

const std::vector<NamedGen>& cmd_generators() {
    return registry();
}

std::string pooled_id(Rng& rng, std::string_view prefix, std::uint64_t pool) {
    return std::string(prefix) + std::to_string(uniform(rng, 1, pool));
}

Project base_project() {
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    for (const char* id : {"t1", "t2", "t3"})
        p.tracks.push_back(Track::create(id, id));
    return p;
}

std::string busiest_track(const Project& p) {
    std::size_t best = 0;
    std::string id = p.tracks.front().id;
    const auto links = p.sidechain_links();
    for (const Track& t : p.tracks) {
        const NodeRef self = NodeRef::track(t.id);
        std::size_t n = t.devices.size() + t.fx.size() + t.automation.iter_lanes().size();
        for (const RouteEdge& e : p.routing.edges)
            n += (e.from == self || e.to == self) ? 1 : 0;
        for (const SidechainLink& l : links)
            n += l.source == self ? 1 : 0;
        if (n > best) best = n, id = t.id;
    }
    return id;
}

}  // namespace velkor::timeline_core::testing
