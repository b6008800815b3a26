// Hosts, names, checks, ids and edits of the routing pane, as pure functions
// of the graph, the tracks and the reservations.
#include "velkor/studio/routing/routing_model.hpp"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace velkor::studio {

namespace refs = engine_client::StudioNodeRefs;
namespace fxk = engine_client::StudioFxKinds;
using namespace engine_client::route_cmd;
using engine_client::StudioNodeRefBus;
using engine_client::StudioNodeRefTrack;
using engine_client::StudioRouteEdge;

namespace {

// Leaves the id and the mint empty; the edits that reserve an id fill them in afterwards.
StudioRoutingEdit send(StudioRoutingCommand c) {
    StudioRoutingEdit e;
    e.command = std::move(c);
    return e;
}

StudioRoutingEdit refuse(std::string text) {
    StudioRoutingEdit e;
    e.refusal = std::move(text);
    return e;
}

// Joins display names, not ids, so the loop reads as the pane shows it, for example "Drums -> Glue
// -> Vox".
std::string joined_path(const StudioRoutingModel& m, const std::vector<StudioNodeRef>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i)
        out += (i ? " -> " : "") + m.displayName(path[i]);
    return out;
}

// Compares code units directly because QChar's own letter test also accepts accented and non-Latin
// letters, which must not get into an id.
bool ascii_alnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

}  // namespace

// ---- chain layout ----

int StudioFxChainLayout::dropIndex(double x) const {
    // Also keeps an empty layout, whose widths may both be 0, away from the division below.
    if (count <= 0) return 0;
    // Adding half a slot moves the change of gap to the right of a slot's centre. With width 100,
    // spacing 10 and no scroll, x = 40 gives 90 / 110, so gap 0, and x = 70 gives 120 / 110, so
    // gap 1.
    const double i = std::floor((scrollX + x + slotWidth * 0.5) / (slotWidth + slotSpacing));
    // Clamped while still a double, so a pointer far outside the chain cannot overflow the
    // conversion to int.
    return static_cast<int>(std::clamp(i, 0.0, static_cast<double>(count)));
}

std::optional<int> StudioFxChainLayout::slotIndex(double x, double y) const {
    if (y < 0 || y > slotHeight) return std::nullopt;
    const double cx = scrollX + x;
    // Needed because trunc rounds towards zero: a point just left of the chain would otherwise
    // count as slot 0.
    if (cx < 0) return std::nullopt;
    const double pitch = slotWidth + slotSpacing;
    const double i = std::trunc(cx / pitch);
    // Equal to `count` passes on purpose: that is the place just after the last effect.
    if (i > count) return std::nullopt;
    // The rest after whole pitches is the position within the slot. With width 100 and spacing 10,
    // 105 lies in the space after slot 0 and hits nothing, while 115 is 5 into slot 1.
    if (cx - i * pitch > slotWidth) return std::nullopt;
    return static_cast<int>(i);
}

// Taking the effect out shifts everything to its right down by one. From index 1, gap 3 becomes
// index 2, gap 0 stays 0, and gaps 1 and 2 both give 1, its present place.
int chain_drop_target(int from, int dropIndex) {
    return dropIndex <= from ? dropIndex : dropIndex - 1;
}

// ---- hosts and names ----

bool StudioRoutingModel::hostExists(const StudioNodeRef& ref) const {
    // A track without an engine id never matches, since an empty optional equals no string.
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&ref))
        return std::any_of(tracks.begin(), tracks.end(),
                           [&](const auto& r) { return r.engineID == t->trackID; });
    // A reserved bus counts as a host, so effects and connections can be aimed at it before the
    // graph shows it. The controller sends edits in order, so the command that adds the bus goes
    // out first.
    if (const auto* b = std::get_if<StudioNodeRefBus>(&ref))
        return state.node(b->nodeID) != nullptr || reservedNodeIDs.contains(b->nodeID);
    return true;
}

// The master comes first, then the buses in graph order, then the tracks that have an engine id.
// Buses that are only reserved are not listed, although hostExists accepts them.
std::vector<StudioNodeRef> StudioRoutingModel::hosts() const {
    std::vector<StudioNodeRef> out{refs::master()};
    for (const auto& n : state.nodes)
        out.push_back(refs::bus(n.id));
    for (const auto& t : tracks)
        if (t.engineID) out.push_back(refs::track(*t.engineID));
    return out;
}

std::string StudioRoutingModel::displayName(const StudioNodeRef& ref) const {
    if (const auto* t = std::get_if<StudioNodeRefTrack>(&ref)) {
        for (const auto& r : tracks)
            if (r.engineID == t->trackID) return r.name;
        // An unknown track or bus is called by its id, so a refusal about a missing node still has
        // something to name.
        return t->trackID;
    }
    if (const auto* b = std::get_if<StudioNodeRefBus>(&ref)) {
        const auto* n = state.node(b->nodeID);
        return n ? n->name : b->nodeID;
    }
    return "Master";
}

std::string StudioRoutingModel::routingSummary(const StudioNodeRef& ref) const {
    if (refs::isMaster(ref)) return "The mix bus. Everything ends up here.";
    // Post-fader edges are listed by name, pre-fader ones only counted. Post edges to Drums and
    // Glue with one pre edge read "Into Drums, Glue, plus 1 pre-fader send."
    const auto out = state.outgoing(ref);
    if (out.empty()) return "Straight to master.";
    std::string post;
    int pre = 0;
    for (const auto& e : out) {
        if (e.tap == StudioTap::pre) {
            ++pre;
            continue;
        }
        post += (post.empty() ? "" : ", ") + displayName(e.to);
    }
    // Without a post-fader edge the host feeds the master itself, so its pre-fader sends do not
    // change the first words and reachesMaster need not be asked.
    std::string s = post.empty()         ? "Straight to master"
                    : reachesMaster(ref) ? "Into " + post
                                         : "Into " + post + " (no direct master path)";
    if (pre > 0) s += ", plus " + std::to_string(pre) + " pre-fader send" + (pre == 1 ? "" : "s");
    return s + ".";
}

bool StudioRoutingModel::reachesMaster(const StudioNodeRef& ref) const {
    // The mix graph's rule: a node with no post-fader edge out feeds the master
    // itself; every edge, pre or post, carries its sound on.
    std::vector<StudioNodeRef> stack{ref};
    // Nodes are marked when they are pushed, so each is looked at once and the search ends even if
    // the graph holds a loop.
    std::unordered_map<StudioNodeRef, bool, StudioNodeRefHash> visited{{ref, true}};
    while (!stack.empty()) {
        const StudioNodeRef node = std::move(stack.back());
        stack.pop_back();
        if (refs::isMaster(node)) return true;
        if (!(node == ref) && !hostExists(node)) continue;  // sound sent there goes nowhere
        const auto out = state.outgoing(node);
        // Also true of a node with no edges at all, or with pre-fader sends only: a send does not
        // take the node off the master.
        if (std::none_of(out.begin(), out.end(),
                         [](const StudioRouteEdge& e) { return e.tap == StudioTap::post; }))
            return true;
        for (const auto& e : out)
            if (visited.emplace(e.to, true).second) stack.push_back(e.to);
    }
    return false;
}

// ---- checks ----

int StudioRoutingModel::pendingChainCount(const StudioNodeRef& host) const {
    // Shown and reserved effects are added up, which is right only while no id is in both.
    // releaseShown keeps that so after each new graph.
    int n = static_cast<int>(state.chain(host).size());
    if (auto it = reservedFxIDs.find(host); it != reservedFxIDs.end())
        n += static_cast<int>(it->second.size());
    return n;
}

int StudioRoutingModel::pendingTotalFxCount() const {
    int n = state.totalFxCount();
    for (const auto& [host, ids] : reservedFxIDs)
        n += static_cast<int>(ids.size());
    return n;
}

// Searches from `destination` along everything it feeds; if `origin` turns up, a new link from
// `origin` to `destination` would close a loop. With B to C and C to A in place, asking for A to B
// returns B, C, A. The search goes depth first, so the path is a loop but not always the shortest.
// It does not report `origin` equal to `destination` as such, so both callers turn that case away
// first.
std::optional<std::vector<StudioNodeRef>> StudioRoutingModel::cyclePath(
    const StudioNodeRef& origin, const StudioNodeRef& destination) const {
    std::unordered_map<StudioNodeRef, std::vector<StudioNodeRef>, StudioNodeRefHash> feeds;
    for (const auto& e : state.edges)
        feeds[e.from].push_back(e.to);
    // A sidechain makes its host depend on the source just as an edge does, so a loop may run
    // through both kinds of link.
    for (const auto& [source, host] : state.sidechainLinks())
        feeds[source].push_back(host);
    std::vector<std::vector<StudioNodeRef>> stack{{destination}};
    std::unordered_map<StudioNodeRef, bool, StudioNodeRefHash> visited{{destination, true}};
    while (!stack.empty()) {
        std::vector<StudioNodeRef> path = std::move(stack.back());
        stack.pop_back();
        auto it = feeds.find(path.back());
        if (it == feeds.end()) continue;
        for (const auto& v : it->second) {
            if (v == origin) {
                path.push_back(origin);
                return path;
            }
            // Each stack entry carries its whole path, so it can be returned as it is. Marking a
            // node at the first visit is enough: if `origin` cannot be reached through it once, no
            // other way to it helps.
            if (visited.emplace(v, true).second) {
                auto next = path;
                next.push_back(v);
                stack.push_back(std::move(next));
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> StudioRoutingModel::connectionRefusal(const StudioNodeRef& from,
                                                                 const StudioNodeRef& to) const {
    if (refs::isMaster(from)) return "Master is the mix bus. Nothing routes out of it.";
    if (from == to) return "A node cannot feed itself.";
    if (!hostExists(from)) return displayName(from) + " is not in this project.";
    if (!hostExists(to)) return displayName(to) + " is not in this project.";
    // Reserved edges count towards the limit, so quick connects in a row cannot pass it before the
    // graph catches up.
    const int edges = static_cast<int>(state.edges.size() + reservedEdgeIDs.size());
    if (edges >= kMaxEdges)
        return "This project already has " + std::to_string(edges) + " connections (the limit is " +
               std::to_string(kMaxEdges) + ").";
    // Last because it walks the graph, and only after the self-connection check that cyclePath
    // relies on.
    if (auto path = cyclePath(from, to))
        return "That would make a loop: " + joined_path(*this, *path) + ".";
    return std::nullopt;
}

// `host` is not checked for existence here: setSidechain has already found the effect in that
// host's chain.
std::optional<std::string> StudioRoutingModel::sidechainRefusal(const StudioNodeRef& source,
                                                                const StudioNodeRef& host) const {
    if (refs::isMaster(source)) return "Master is the mix bus and can never be a key source.";
    if (source == host) return "That is the effect's own input \u2014 clear the sidechain instead.";
    if (!hostExists(source)) return displayName(source) + " is not in this project.";
    if (auto path = cyclePath(source, host))
        return "That key would make a loop: " + joined_path(*this, *path) + ".";
    return std::nullopt;
}

// ---- ids ----

std::string StudioRoutingModel::slug(std::string_view text, std::string_view fallback) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string replaced;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    // Goes by what a reader sees as one character, so a letter with a combining accent becomes one
    // dash and not a plain letter plus a dash.
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        // A cluster of several code units (an accent, a CR LF pair) is not allowed.
        if (end - start == 1 && ascii_alnum(s.at(start)))
            replaced += static_cast<char>(s.at(start).unicode());
        else
            replaced += '-';
        start = end;
    }
    std::string out;
    std::size_t i = 0;
    while (i < replaced.size()) {
        // Without another dash find returns npos, which min cuts to the length, so the last piece
        // is taken and the loop ends. Empty pieces are skipped, so runs of dashes shrink to one
        // and none stays at either end: " Drum  Bus!" gives "Drum-Bus".
        const std::size_t dash = std::min(replaced.find('-', i), replaced.size());
        if (dash > i) out += (out.empty() ? "" : "-") + replaced.substr(i, dash - i);
        i = dash + 1;
    }
    // Text without any ASCII letter or digit leaves nothing, and the fallback is returned as
    // given, without the cut to 24.
    if (out.empty()) return std::string(fallback);
    return out.substr(0, 24);
}

std::string StudioRoutingModel::unique(const std::string& base,
                                       const std::set<std::string>& taken) {
    if (!taken.contains(base)) return base;
    // Takes the lowest free number from 2 up: with "e" and "e3" taken the result is "e2". The
    // number is added after slug's cut, so a node id can be longer than 24 characters.
    for (int n = 2;; ++n)
        if (auto c = base + std::to_string(n); !taken.contains(c)) return c;
}

std::string StudioRoutingModel::mintNodeID(std::string_view name) {
    // Both shown and reserved ids are taken. Two quick adds named "Drums" therefore get "Drums"
    // and "Drums2" although the graph shows neither yet.
    std::set<std::string> taken = reservedNodeIDs;
    for (const auto& n : state.nodes)
        taken.insert(n.id);
    std::string id = unique(slug(name, "bus"), taken);
    reservedNodeIDs.insert(id);
    return id;
}

// With no name to go by, edges are "e", "e2", "e3" and so on, skipping those shown or reserved.
std::string StudioRoutingModel::mintEdgeID() {
    std::set<std::string> taken = reservedEdgeIDs;
    for (const auto& e : state.edges)
        taken.insert(e.id);
    std::string id = unique("e", taken);
    reservedEdgeIDs.insert(id);
    return id;
}

std::string StudioRoutingModel::mintFxID(StudioFxKind kind, const StudioNodeRef& host) {
    // Creates the host's set if there is none; the insert below fills it, so no empty set remains.
    // Only this host's ids are compared, so two chains may hold the same effect id, and an effect
    // is always addressed by host and id together.
    std::set<std::string>& mine = reservedFxIDs[host];
    std::set<std::string> taken = mine;
    for (const auto& f : state.chain(host))
        taken.insert(f.id);
    std::string id = unique(std::string(engine_client::raw_value(kind)), taken);
    mine.insert(id);
    return id;
}

// Edits on things that already exist carry the kind `none`, so the caller can pass the mint of any
// refused edit.
void StudioRoutingModel::release(const StudioRoutingMint& mint) {
    switch (mint.kind) {
        case StudioRoutingMint::Kind::none:
            return;
        case StudioRoutingMint::Kind::node:
            reservedNodeIDs.erase(mint.id);
            return;
        case StudioRoutingMint::Kind::edge:
            reservedEdgeIDs.erase(mint.id);
            return;
        case StudioRoutingMint::Kind::fx:
            if (auto it = reservedFxIDs.find(mint.host); it != reservedFxIDs.end()) {
                it->second.erase(mint.id);
                // A host with nothing reserved has no entry, the same rule releaseShown keeps.
                if (it->second.empty()) reservedFxIDs.erase(it);
            }
            return;
    }
}

void StudioRoutingModel::releaseShown() {
    for (const auto& n : state.nodes)
        reservedNodeIDs.erase(n.id);
    for (const auto& e : state.edges)
        reservedEdgeIDs.erase(e.id);
    // The step is taken in the body, because erase returns the next iterator and the erased one
    // may not be advanced.
    for (auto it = reservedFxIDs.begin(); it != reservedFxIDs.end();) {
        for (const auto& f : state.chain(it->first))
            it->second.erase(f.id);
        it = it->second.empty() ? reservedFxIDs.erase(it) : std::next(it);
    }
}

// ---- edits ----

StudioRoutingEdit StudioRoutingModel::addBus(StudioRouteNodeKind kind, std::string_view name) {
    const int n = static_cast<int>(state.nodes.size() + reservedNodeIDs.size());
    // 31 shown and reserved buses still let one more in; at 32 the add is refused.
    if (n > kMaxRouteNodes - 1)
        return refuse("This project already has " + std::to_string(n) + " buses (the limit is " +
                      std::to_string(kMaxRouteNodes) + ").");
    // Only spaces and tabs are trimmed, and a name made of nothing else falls back to the kind's
    // default. Once `first` is found there is also a last such character, so the length cannot go
    // wrong.
    const auto first = name.find_first_not_of(" \t");
    std::string trimmed;
    if (first != std::string_view::npos)
        trimmed = std::string(name.substr(first, name.find_last_not_of(" \t") - first + 1));
    if (trimmed.empty()) trimmed = kind == StudioRouteNodeKind::bus ? "Bus" : "Group";
    // Reserved only after the limit check, so a refused add leaves no reservation behind. The mint
    // carries the same id, for release if the engine refuses.
    std::string id = mintNodeID(trimmed);
    StudioRoutingEdit e = send(NodeAdd{id, kind, trimmed});
    e.id = id;
    e.mint = {StudioRoutingMint::Kind::node, id, {}};
    return e;
}

StudioRoutingEdit StudioRoutingModel::removeNode(const std::string& id) const {
    // Asks the graph alone, so a bus that is still only reserved gets no command. The empty edit
    // means neither a command nor a refusal.
    if (!state.node(id)) return {};
    return send(NodeRemove{id});
}

StudioRoutingEdit StudioRoutingModel::setNodeGain(const std::string& id, double gainDB) const {
    if (!state.node(id)) return {};
    // min(max(...)) lets a NaN through; the engine would refuse it, so it is the floor.
    const double g = std::isnan(gainDB) ? -60.0 : std::min(std::max(gainDB, -60.0), 12.0);
    return send(NodeSet{id, g});
}

StudioRoutingEdit StudioRoutingModel::connect(const StudioNodeRef& from, const StudioNodeRef& to) {
    if (auto r = connectionRefusal(from, to)) return refuse(*r);
    std::string id = mintEdgeID();
    // A new connection starts at level 1.0 and post-fader; setEdge and its two shorter forms
    // change that later.
    StudioRoutingEdit e = send(Connect{id, from, to, 1.0, StudioTap::post});
    e.id = id;
    e.mint = {StudioRoutingMint::Kind::edge, id, {}};
    return e;
}

StudioRoutingEdit StudioRoutingModel::disconnect(const std::string& edgeID) const {
    for (const auto& e : state.edges)
        if (e.id == edgeID) return send(Disconnect{edgeID});
    return {};
}

StudioRoutingEdit StudioRoutingModel::setEdge(const std::string& edgeID, double level,
                                              StudioTap tap) const {
    for (const auto& e : state.edges) {
        if (e.id != edgeID) continue;
        // Levels are held to 0 to 4, so 7 is sent as 4, and a NaN, which min and max would let
        // through, as 0.
        const double l = std::isnan(level) ? 0.0 : std::min(std::max(level, 0.0), 4.0);
        return send(EdgeSet{edgeID, l, tap});
    }
    return {};
}

// The command carries level and tap together, so the tap is filled in from the graph. Going
// through setEdge keeps the clamping in one place.
StudioRoutingEdit StudioRoutingModel::setEdgeLevel(const std::string& edgeID, double level) const {
    for (const auto& e : state.edges)
        if (e.id == edgeID) return setEdge(edgeID, level, e.tap);
    return {};
}

StudioRoutingEdit StudioRoutingModel::setEdgeTap(const std::string& edgeID, StudioTap tap) const {
    for (const auto& e : state.edges)
        if (e.id == edgeID) return setEdge(edgeID, e.level, tap);
    return {};
}

StudioRoutingEdit StudioRoutingModel::addFx(const StudioNodeRef& host, StudioFxKind kind) {
    // Both limits count effects still on their way, so several quick adds cannot overshoot. The
    // limits are checked before the host, and the id is reserved only when all three checks have
    // passed.
    const int chain = pendingChainCount(host);
    if (chain > kMaxChainFx - 1)
        return refuse("This chain already has " + std::to_string(chain) +
                      " effects (the limit is " + std::to_string(kMaxChainFx) + ").");
    const int total = pendingTotalFxCount();
    if (total > kMaxProjectFx - 1)
        return refuse("This project already has " + std::to_string(total) +
                      " effects (the limit is " + std::to_string(kMaxProjectFx) + ").");
    if (!hostExists(host)) return refuse(displayName(host) + " is not in this project.");
    std::string id = mintFxID(kind, host);
    StudioRoutingEdit e = send(FxAdd{host, id, kind});
    e.id = id;
    e.mint = {StudioRoutingMint::Kind::fx, id, host};
    return e;
}

StudioRoutingEdit StudioRoutingModel::removeFx(const StudioNodeRef& host,
                                               const std::string& id) const {
    if (!state.fx(host, id)) return {};
    return send(FxRemove{host, id});
}

StudioRoutingEdit StudioRoutingModel::moveFx(const StudioNodeRef& host, const std::string& id,
                                             int toIndex) const {
    const auto& chain = state.chain(host);
    auto it =
        std::find_if(chain.begin(), chain.end(), [&](const StudioFx& f) { return f.id == id; });
    if (it == chain.end()) return {};
    const int from = static_cast<int>(it - chain.begin());
    // `id` was found, so the chain is not empty and the upper bound is at least 0. In a chain of
    // 4, index 9 becomes 3.
    const int target = std::clamp(toIndex, 0, static_cast<int>(chain.size()) - 1);
    if (target == from) return {};
    return send(FxMove{host, id, target});
}

StudioRoutingEdit StudioRoutingModel::setFxParam(const StudioNodeRef& host, const std::string& id,
                                                 const std::string& key, double value) const {
    // setFxBypass sends the same command with the key "bypass", so that key is kept out of the
    // ordinary parameter path.
    if (key == "bypass") return refuse("Bypass is not a parameter \u2014 it has its own control.");
    const StudioFx* fx = state.fx(host, id);
    if (!fx) return {};
    auto spec = fxk::spec(fx->kind, key);
    if (!spec) return refuse(fxk::label(fx->kind) + " has no " + key + " parameter.");
    // The range comes from the spec for this kind and key; a value outside goes to the nearer end
    // and a NaN to the minimum.
    const double v = std::isnan(value) ? spec->minValue
                                       : std::min(std::max(value, spec->minValue), spec->maxValue);
    return send(FxParamSet{host, id, key, v});
}

StudioRoutingEdit StudioRoutingModel::clearFxParam(const StudioNodeRef& host, const std::string& id,
                                                   const std::string& key) const {
    const StudioFx* fx = state.fx(host, id);
    // Only a parameter that is set on the effect can be cleared; for one that is not, no command
    // is sent.
    if (!fx || !fx->params.contains(key)) return {};
    return send(FxParamClear{host, id, key});
}

StudioRoutingEdit StudioRoutingModel::setFxBypass(const StudioNodeRef& host, const std::string& id,
                                                  bool bypassed) const {
    if (!state.fx(host, id)) return {};
    return send(FxParamSet{host, id, "bypass", bypassed ? 1.0 : 0.0});
}

StudioRoutingEdit StudioRoutingModel::setSidechain(const StudioNodeRef& host, const std::string& id,
                                                   const StudioNodeRef& source) const {
    const StudioFx* fx = state.fx(host, id);
    if (!fx) return {};
    // Checked before the source, so an effect that cannot take a key says so whichever source was
    // picked.
    if (!fxk::acceptsSidechain(fx->kind))
        return refuse(fxk::label(fx->kind) +
                      " has no keyable detector, so a sidechain would do nothing.");
    // The argument order turns round here: the check takes the source first, in the direction the
    // sound flows.
    if (auto r = sidechainRefusal(source, host)) return refuse(*r);
    return send(SidechainSet{host, id, source});
}

StudioRoutingEdit StudioRoutingModel::clearSidechain(const StudioNodeRef& host,
                                                     const std::string& id) const {
    const StudioFx* fx = state.fx(host, id);
    if (!fx || !fx->sidechain) return {};
    return send(SidechainClear{host, id});
}

}  // namespace velkor::studio
