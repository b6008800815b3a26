// What the preview fabricates in place of audio: imports and sample bindings
// (sent through the engine's own pipeline, so they undo like any edit), and
// the takes of revise, extend and layer, which live outside the undo history.
#include <algorithm>
#include <cctype>
#include <limits>

#include "params.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

// Each operation numbers its variants upward from its own base, so the same variant index gets the
// same seed every time. Extend, for example, yields 58494, 58495 and so on.
constexpr uint64_t kReviseSeed = 0xA11CE;
constexpr uint64_t kExtendSeed = 58494;
constexpr uint64_t kLayerSeed = 7776;

// Shortens a fresh id for use behind a prefix such as inst_ or zone_; the dashes go first, so all
// 16 characters carry id text.
std::string undashed16(const Uuid& u) {
    std::string s = u.text();
    std::erase(s, '-');
    return s.substr(0, 16);
}

// Requests of 0 or less become 1 and a request of 20 becomes 8, so an accepted operation offers at
// least one take.
int variant_count(int requested) {
    return std::clamp(requested, 1, 8);
}

// Strips spaces and tabs only, so line breaks stay. Text made of blanks alone comes back empty,
// which revise relies on to choose its default prompt.
std::string trim_blanks(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string lower_text(std::string s) {
    // The cast to unsigned char is required: passing tolower a negative char value is undefined
    // behavior.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string leading_characters(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte. A two-byte letter thus counts once and is never cut in half.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return s.substr(0, i);
}

StudioSampleBindOutcome bind_refusal(std::string message) {
    StudioSampleBindOutcome out;
    out.ok = false;
    out.message = std::move(message);
    return out;
}

// Draws n + 1 ids, the lane's first and then one per take. Take k gets seed + k - 1, so Take 3
// carries the same seed as the variant with index 2 in the caller's list.
StudioTakeLaneSnapshot draft_lane(const UuidSource& ids, int64_t start, int64_t length, int n,
                                  uint64_t seed) {
    StudioTakeLaneSnapshot lane;
    lane.id = ids();
    lane.regionStartTicks = start;
    lane.regionLengthTicks = length;
    for (int k = 1; k <= n; ++k) {
        StudioTakeSnapshot take;
        take.id = ids();
        take.name = "Take " + std::to_string(k);
        take.state = StudioTakeRendered{seed + static_cast<uint64_t>(k - 1)};
        lane.takes.push_back(std::move(take));
    }
    return lane;
}

// b - a, held at the int64 range instead of wrapping.
int64_t span_ticks(int64_t a, int64_t b) {
    int64_t out = 0;
    // On overflow the sign of the true difference decides the limit: from the lowest int64 to 1
    // the result is the maximum, and in the other direction the minimum.
    if (__builtin_sub_overflow(b, a, &out))
        return b > a ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

}  // namespace

// ---- import and sample binding ----

StudioCommandResult StudioMockEngine::importAudio(const std::string& path,
                                                  std::optional<Uuid> trackID, int64_t startTicks) {
    // Also protects the fallback to the first track below, which needs at least one track.
    if (tracks_.empty()) return {false, "No track to import onto."};
    // A missing id and an id that matches no track are treated alike: the import goes to the first
    // track.
    std::optional<int> t = trackID ? trackIndex(*trackID) : std::nullopt;
    const Uuid target = tracks_[t.value_or(0)].id;
    // The clip id is made here and sent along with the command. A negative start is moved to tick
    // 0.
    return send(cmd::Catalog{"import.audio",
                             {{"sourcePath", path},
                              {"targetTrackId", target.text()},
                              {"startTicks", std::max<int64_t>(startTicks, 0)},
                              {"clipId", freshID().text()}}});
}

// Works in two stages. Everything that can be judged from the request and the track is checked
// first, while nothing has changed; then the device, the removals and the new zones are sent as
// commands inside one transaction. A refusal in the first stage needs no cleanup, while one in the
// second goes through the fail lambda.
StudioSampleBindOutcome StudioMockEngine::bindSamples(const StudioSampleBindRequest& request) {
    const auto t = trackIndex(request.trackID);
    if (!t) return bind_refusal("That track is no longer in the project.");
    const StudioTrackSnapshot& track = tracks_[*t];

    // Filled with copies from the existing device or with values for a new one, so later steps
    // need no reference into the track once commands start to change it.
    std::string deviceID;
    std::string kind;
    std::vector<StudioZoneSnapshot> zones;
    if (request.deviceID) {
        auto d = std::find_if(track.devices.begin(), track.devices.end(),
                              [&](const auto& dev) { return dev.id == *request.deviceID; });
        if (d == track.devices.end())
            return bind_refusal("Unknown instrument " + *request.deviceID + ".");
        if (d->kind != "sampler" && d->kind != "drum")
            return bind_refusal(
                "A Synth synthesizes its sound and reads no audio file; a sound can only be loaded "
                "into a Sampler or a Drum Rack.");
        deviceID = d->id;
        kind = d->kind;
        zones = d->zones;
    } else {
        // A new instrument is made only on a track without devices; to add to an existing one, the
        // request must name its id.
        if (!track.devices.empty())
            return bind_refusal("This track already plays a " +
                                track.devices.front().instrumentLabel() +
                                ". Remove it first, then load a different instrument.");
        if (!request.kind || (*request.kind != "sampler" && *request.kind != "drum"))
            return bind_refusal("Choose Sampler or Drum Rack.");
        // The id is chosen before the device exists, so the zone commands and the outcome can name
        // it.
        deviceID = "inst_" + undashed16(freshID());
        kind = *request.kind;
    }

    // Collects the low key of each zone that will exist afterwards: those not being removed, then
    // the new bindings. Leaving out the removed ones lets a pad be replaced on its own key. With a
    // pad on 36, removing it and binding 36 gives one entry; without the removal there are two,
    // and the drum check refuses.
    std::vector<int> keys;
    for (const auto& z : zones)
        if (std::find(request.removeZoneIDs.begin(), request.removeZoneIDs.end(), z.id) ==
            request.removeZoneIDs.end())
            keys.push_back(z.loPitch);
    for (const auto& b : request.bindings) {
        // The root key is checked here too: the zone command would refuse it later.
        const auto in_range = [](int k) { return k >= 0 && k <= 127; };
        if (!in_range(b.loPitch) || !in_range(b.hiPitch) || b.loPitch > b.hiPitch ||
            !in_range(b.rootPitch))
            return bind_refusal("A key has to be a note between 0 and 127.");
        // Since a pad's low and high keys are equal, the low key alone is enough for the duplicate
        // and span checks below.
        if (kind == "drum" && b.loPitch != b.hiPitch)
            return bind_refusal("A drum pad covers exactly one key.");
        keys.push_back(b.loPitch);
    }
    // Reached when the request removes the last zones without adding any, or when a new instrument
    // comes with no bindings.
    if (keys.empty())
        return bind_refusal(
            "That would leave the instrument with no sounds at all, and an instrument with nothing "
            "to play cannot render; remove the instrument instead.");
    if (kind == "drum") {
        // Sorting puts equal keys side by side for adjacent_find and makes front and back the
        // lowest and highest key.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return bind_refusal("Two pads would land on the same key; replace the pad instead.");
        // Keys 36 to 51 differ by 15 and fit the rack; 36 and 52 differ by 16 and are refused.
        if (keys.back() - keys.front() >= 16)
            return bind_refusal("Those pads span keys " + std::to_string(keys.front()) + "\u2013" +
                                std::to_string(keys.back()) + ", wider than the 16-pad rack.");
    }

    // If a transaction is already open, the binding joins it and leaves the commit to whoever
    // opened it; otherwise it opens and commits its own.
    const bool ownTxn = !openTxn_;
    const std::string trackText = request.trackID.text();
    std::string txnID;
    if (ownTxn) {
        txnID = "ui_" + freshID().text().substr(0, 12);
        const auto begun =
            send(cmd::Catalog{"txn.begin", {{"txnId", txnID}, {"reason", request.reason}}});
        if (!begun.ok) return bind_refusal(begun.message.value_or("txn.begin: rejected"));
    }
    // Marks where this binding's steps begin, so a rollback leaves earlier steps of a joined
    // transaction alone. Reading openTxn_ here relies on one being open, either from before or
    // from the begin just accepted.
    const std::size_t joinedAt = openTxn_->unit.forwards.size();
    // Sources are written directly to loadedSources_ below, not through a command, so a rollback
    // needs this copy to restore them.
    const std::map<std::string, std::string> sourcesBefore = loadedSources_;

    // A refused device or zone takes back what this binding applied, so a
    // binding answers success only for zones that exist.
    auto fail = [&](const StudioCommandResult& refused) {
        UndoUnit& unit = openTxn_->unit;
        // Undoes the newest step first, removing each forward together with its inverse group so
        // the two lists stay paired. If the transaction held 2 steps on entry and now holds 5, the
        // last 3 are undone.
        while (unit.forwards.size() > joinedAt) {
            for (const MockRestore& r : unit.inverseGroups.back())
                applyRestore(r);
            unit.forwards.pop_back();
            unit.inverseGroups.pop_back();
        }
        // A transaction opened here is dropped without a commit; a joined one stays open for its
        // owner.
        if (ownTxn) openTxn_.reset();
        loadedSources_ = sourcesBefore;
        ++revision_;
        return bind_refusal(refused.message.value_or("device.zone.add: rejected"));
    };

    // The device has to be created before any zone command can name it.
    if (!request.deviceID) {
        const auto added = send(cmd::Catalog{
            "device.add", {{"trackId", trackText}, {"deviceId", deviceID}, {"kind", kind}}});
        if (!added.ok) return fail(added);
    }
    // Removals go before additions, matching the key check above, which already counted the
    // removed zones as gone.
    for (const auto& zoneID : request.removeZoneIDs)
        send(cmd::Catalog{"device.zone.remove",
                          {{"trackId", trackText}, {"deviceId", deviceID}, {"zoneId", zoneID}}});
    std::vector<std::string> zoneIDs;
    for (const auto& b : request.bindings) {
        // The source id comes from the path's hash, so two bindings of the same file share one
        // entry. It is registered before the zone command that refers to it.
        const std::string sourceID = "mock-" + std::to_string(studio_text_hash(b.sourcePath));
        loadedSources_[sourceID] = b.sourcePath;
        std::string zoneID = "zone_" + undashed16(freshID());
        const auto added = send(cmd::Catalog{"device.zone.add",
                                             {{"trackId", trackText},
                                              {"deviceId", deviceID},
                                              {"zoneId", zoneID},
                                              {"sourceId", sourceID},
                                              {"rootPitch", b.rootPitch},
                                              {"loPitch", b.loPitch},
                                              {"hiPitch", b.hiPitch}}});
        if (!added.ok) return fail(added);
        zoneIDs.push_back(std::move(zoneID));
    }
    if (ownTxn) send(cmd::Catalog{"txn.commit", {{"txnId", txnID}}});

    StudioSampleBindOutcome out;
    out.ok = true;
    out.deviceID = deviceID;
    out.kind = kind;
    out.createdDevice = !request.deviceID;
    out.zoneIDs = std::move(zoneIDs);
    return out;
}

// ---- takes ----

std::optional<int> StudioMockEngine::trackHoldingClip(const Uuid& clipID) const {
    const auto at = findClip(clipID);
    if (!at) return std::nullopt;
    return at->first;
}

// Changes the first record with this id and does nothing if there is none. Storing the clip's id
// is what lets takes() find the record by clip; the promoted status also keeps it out of later
// purges.
void StudioMockEngine::markPromoted(const std::string& takeID, const Uuid& clipID) {
    for (auto& r : takeRecords_)
        if (r.takeID == takeID) {
            r.status = StudioTakeStatusKind::promoted;
            r.auditionable = false;
            r.promotedInto = clipID.text();
            return;
        }
}

// Builds one take for each pair of variant and clip, then gives each affected track a draft lane
// and stores a record for each take. Two clips with 3 variants give 6 records. Clips themselves
// stay unchanged until commitRevise.
StudioReviseOutcome StudioMockEngine::revise(const StudioReviseRequest& request) {
    struct Target {
        int track;
        Uuid clip;
        StudioStemKind stem;
    };
    std::vector<Target> targets;
    // Clips that can't be found are skipped, and the request is refused only when none remain.
    for (const auto& id : request.clipIDs)
        if (const auto t = trackHoldingClip(id)) targets.push_back({*t, id, tracks_[*t].kind});
    StudioReviseOutcome out;
    if (targets.empty()) {
        out.ok = false;
        out.message = "No clip under the selection.";
        return out;
    }
    const int n = variant_count(request.variants);
    const int64_t bar = timeSignature_.ticksPerBar();
    for (int v = 0; v < n; ++v) {
        StudioReviseVariant variant{v, kReviseSeed + static_cast<uint64_t>(v), {}};
        for (const auto& t : targets) {
            // A clip whose id starts with 3f2a91 gets mocktake_3f2a91_v1 for variant 1. The id is
            // copied into the draft list first, because the promotion then takes it by move.
            std::string takeID =
                "mocktake_" + t.clip.text().substr(0, 6) + "_v" + std::to_string(v);
            out.draftTakeIDsByVariant[v].push_back(takeID);
            variant.promotions.push_back({std::move(takeID), t.clip, t.stem});
        }
        out.variants.push_back(std::move(variant));
    }

    // From here the set names only the tracks given lanes by this revise; commitRevise takes them
    // off again as it settles each one.
    reviseTrackIDs_.clear();
    // An empty, reversed or very short region still gets a lane one bar long.
    const int64_t length =
        std::max(span_ticks(request.regionStartTicks, request.regionEndTicks), bar);
    for (const auto& t : targets) {
        tracks_[t.track].takeLane =
            draft_lane(uuids_, request.regionStartTicks, length, n, kReviseSeed);
        reviseTrackIDs_.insert(tracks_[t.track].id);
    }

    const std::string prompt = trim_blanks(request.instruction);
    for (const auto& variant : out.variants)
        for (const auto& p : variant.promotions) {
            StudioTakeBrowserItem r;
            r.takeID = p.takeID;
            // Built from stem and region start only, so all variants for a clip share one request
            // id and can be listed or purged together.
            r.requestID = "req_" + std::string(raw_value(p.stem)) + "_" +
                          std::to_string(request.regionStartTicks);
            r.kind = StudioTakeKind::revise;
            r.stemName = std::string(raw_value(p.stem));
            r.status = StudioTakeStatusKind::candidate;
            r.assetHash = "mock_" + p.takeID;
            r.auditionable = true;
            // Numbers rise in the order of the loops: all clips of the first variant, then those
            // of the next.
            r.createdSeq = ++takeSeqCounter_;
            r.lineage.prompt = prompt.empty() ? "revise region" : prompt;
            r.lineage.seed = variant.seed;
            r.lineage.model = "acestep-v15-turbo";
            r.lineage.steps = 8;
            r.lineage.device = "cpu";
            r.lineage.regionStartTicks = request.regionStartTicks;
            r.lineage.regionEndTicks = request.regionEndTicks;
            takeRecords_.push_back(std::move(r));
        }

    ++revision_;
    out.ok = true;
    // Starts the loop two bars ahead of the region as a lead-in. With a bar of 3840 ticks, a
    // region at 15360 loops from 7680, while one at 3840 would give -3840 and is held at 0.
    int64_t loopStart = 0;
    if (__builtin_sub_overflow(request.regionStartTicks, 2 * bar, &loopStart)) loopStart = 0;
    out.auditionLoopStart = std::max<int64_t>(loopStart, 0);
    out.auditionLoopEnd = request.regionEndTicks;
    return out;
}

StudioCommandResult StudioMockEngine::commitRevise(const std::vector<StudioPromotion>& promotions,
                                                   const std::string&) {
    // A promotion whose clip has vanished is passed over, and the rest still apply. Its record
    // stays a candidate, because markPromoted is reached only for clips that were found.
    for (const auto& p : promotions) {
        const auto at = findClip(p.clipID);
        if (!at) continue;
        StudioTrackSnapshot& t = tracks_[at->first];
        StudioClipSnapshot& c = t.clips[at->second];
        c.generative = true;
        // XOR with a nonzero constant is certain to give a different seed, so the clip no longer
        // carries its old one.
        c.waveformSeed ^= 0x9E3779B1ull;
        t.takeLane.reset();
        reviseTrackIDs_.erase(t.id);
        markPromoted(p.takeID, p.clipID);
    }
    // Runs after the loop has taken the promoted tracks out of reviseTrackIDs_, leaving the tracks
    // that received no promotion.
    clearRemainingReviseLanes();
    ++revision_;
    return {true, std::nullopt};
}

// Only offers tails; the project, its revision and the take records stay untouched until
// commitExtend.
StudioGenOutcome StudioMockEngine::extendClip(const Uuid& clipID, double, const std::string&,
                                              int variants) {
    StudioGenOutcome out;
    if (!trackHoldingClip(clipID)) {
        out.ok = false;
        out.message = "Unknown clip.";
        return out;
    }
    out.ok = true;
    const int n = variant_count(variants);
    for (int i = 0; i < n; ++i)
        out.takes.push_back({"mockext_" + clipID.text().substr(0, 6) + "_v" + std::to_string(i),
                             kExtendSeed + static_cast<uint64_t>(i),
                             "Tail " + std::to_string(i + 1)});
    return out;
}

StudioCommandResult StudioMockEngine::commitExtend(const std::string&, const Uuid& clipID) {
    const auto at = findClip(clipID);
    if (!at) return {false, "Unknown clip."};
    // At least 1, because the song length below is divided by it.
    const int64_t bar = std::max<int64_t>(timeSignature_.ticksPerBar(), 1);
    auto& clips = tracks_[at->first].clips;
    // Starts from a full copy of the source clip, so whatever isn't set below is inherited. It has
    // to be a copy: the insert further down can move the vector's elements.
    StudioClipSnapshot tail = clips[at->second];
    tail.id = freshID();
    const int64_t start = tail.startTicks + tail.lengthTicks;
    tail.startTicks = start;
    // Half the source length but no less than a bar: a four-bar clip gets a two-bar tail, and a
    // one-bar clip gets one bar.
    tail.lengthTicks = std::max(bar, tail.lengthTicks / 2);
    tail.generative = true;
    tail.waveformSeed ^= 0x51EDull;
    tail.fadeInTicks = 120;
    // Held at the longest song rather than wrapped past 64 bits.
    int64_t end = 0;
    // The sum includes one spare bar, taken off again afterwards, so that the rounding in the song
    // length cannot overflow either.
    if (__builtin_add_overflow(start, tail.lengthTicks + bar, &end))
        end = std::numeric_limits<int64_t>::max() - bar;
    else
        end -= bar;
    clips.insert(clips.begin() + at->second + 1, std::move(tail));
    // Rounds up to whole bars and never shortens the song: with 3840 ticks per bar, an end at
    // 26880 needs 7 bars and one at 26881 needs 8.
    lengthBars_ = preview_params::clamp_int(std::max<int64_t>(lengthBars_, (end + bar - 1) / bar));
    ++revision_;
    return {true, std::nullopt};
}

// Adds the new track at once, with a draft lane but no clip. The returned targetTrackID is what
// commitLayer needs to find it and put the clip there.
StudioGenOutcome StudioMockEngine::addLayer(const std::string& instruction,
                                            int64_t regionStartTicks, int64_t regionEndTicks,
                                            std::optional<Uuid>, StudioStemKind stem,
                                            int variants) {
    const int n = variant_count(variants);
    const int64_t bar = timeSignature_.ticksPerBar();
    StudioTrackSnapshot t;
    t.id = freshID();
    t.takeLane =
        draft_lane(uuids_, regionStartTicks,
                   std::max(span_ticks(regionStartTicks, regionEndTicks), bar), n, kLayerSeed);
    t.name = instruction.empty() ? "Layer" : leading_characters(instruction, 18);
    t.kind = stem;
    t.volumeDB = -4.0;
    t.eq = StudioEqBand::defaults();
    t.meter = {-120, -120};
    // Copied out first, since the track is moved into tracks_ on the next line and its id is still
    // needed for the set and the take names.
    const Uuid id = t.id;
    tracks_.push_back(std::move(t));
    reviseTrackIDs_.insert(id);
    ++revision_;

    StudioGenOutcome out;
    out.ok = true;
    for (int i = 0; i < n; ++i)
        out.takes.push_back({"mocklayer_" + id.text().substr(0, 6) + "_v" + std::to_string(i),
                             kLayerSeed + static_cast<uint64_t>(i),
                             "Take " + std::to_string(i + 1)});
    out.targetTrackID = id.text();
    return out;
}

StudioCommandResult StudioMockEngine::commitLayer(const std::string&,
                                                  const std::string& targetTrackID,
                                                  int64_t regionStartTicks) {
    const auto id = Uuid::parse(targetTrackID);
    // Text that isn't a valid id and an id with no track end in the same refusal.
    const auto t = id ? trackIndex(*id) : std::nullopt;
    if (!t) return {false, "Unknown layer track."};
    StudioTrackSnapshot& track = tracks_[*t];
    StudioClipSnapshot c;
    c.id = freshID();
    c.name = lower_text(track.name);
    c.startTicks = regionStartTicks;
    // Read before the lane is reset below, as the clip takes the length of the lane; without a
    // lane it is two bars long.
    c.lengthTicks =
        track.takeLane ? track.takeLane->regionLengthTicks : 2 * timeSignature_.ticksPerBar();
    c.fadeInTicks = 120;
    c.fadeOutTicks = 120;
    c.generative = true;
    c.waveformSeed = 7777;
    // The new clip replaces everything on the track, so committing again still leaves a single
    // clip.
    track.clips.clear();
    track.clips.push_back(std::move(c));
    track.takeLane.reset();
    reviseTrackIDs_.erase(track.id);
    ++revision_;
    return {true, std::nullopt};
}

// A record has to pass every filter that is set, and results keep the order in which they were
// recorded. Asking by clip finds only takes promoted into it, and purged records appear only with
// includePurged.
std::vector<StudioTakeBrowserItem> StudioMockEngine::takes(const StudioTakesQuery& query) {
    std::vector<StudioTakeBrowserItem> out;
    for (const auto& r : takeRecords_) {
        if (query.clipID && r.promotedInto != query.clipID) continue;
        if (query.requestID && r.requestID != *query.requestID) continue;
        if (query.kind && r.kind != *query.kind) continue;
        if (query.auditionableOnly && !r.auditionable) continue;
        if (!query.includePurged && r.offline) continue;
        out.push_back(r);
    }
    return out;
}

// Confirms that the take is on record and changes nothing.
StudioCommandResult StudioMockEngine::auditionMix(const std::string& takeID,
                                                  const std::vector<std::string>&) {
    for (const auto& r : takeRecords_)
        if (r.takeID == takeID) return {true, std::nullopt};
    return {false, "Unknown take."};
}

StudioPurgeResult StudioMockEngine::purgeTakes(const StudioPurgeScope& scope) {
    // A scope that names neither a take nor a request matches all records.
    auto matches = [&](const StudioTakeBrowserItem& r) {
        if (const auto* t = std::get_if<StudioPurgeTake>(&scope)) return r.takeID == t->takeID;
        if (const auto* q = std::get_if<StudioPurgeRequest>(&scope))
            return r.requestID == q->requestID;
        return true;
    };
    int k = 0;
    // Promoted takes, landings and takes already offline are left alone, so repeating a purge
    // finds nothing more. Records are marked, not erased, which is why takes() can still list
    // them.
    for (auto& r : takeRecords_)
        if (r.status == StudioTakeStatusKind::candidate && r.kind != StudioTakeKind::landing &&
            !r.offline && matches(r)) {
            r.offline = true;
            r.auditionable = false;
            ++k;
        }
    if (k > 0) ++revision_;
    StudioPurgeResult out;
    out.ok = true;
    out.purgedCount = k;
    out.assetsDeleted = k;
    out.bytesReclaimed = 0;
    // Finding nothing to purge still counts as success; only the message tells it apart, and the
    // revision doesn't move.
    if (k == 0) out.message = "No purgeable candidate takes.";
    return out;
}

// Checks the take first and then changes the clip, so an unknown take leaves the clip untouched
// and a missing clip leaves the take's record as it was.
StudioCommandResult StudioMockEngine::placeTake(const std::string& takeID, const Uuid& ontoClipID) {
    if (std::none_of(takeRecords_.begin(), takeRecords_.end(),
                     [&](const auto& r) { return r.takeID == takeID; }))
        return {false, "Unknown take."};
    const bool placed = mutateClip(ontoClipID, [](StudioClipSnapshot& c) {
        c.generative = true;
        c.waveformSeed ^= 0x7A4Eull;
        return true;
    });
    if (!placed) return {false, "Drop a take onto a clip to use it there."};
    markPromoted(takeID, ontoClipID);
    ++revision_;
    return {true, std::nullopt};
}

}  // namespace velkor::engine_client
