// The poll decided on the engine's cheap read, with the decoded project
// reused while it stands still, against the poll as it was: the whole
// snapshot fetched, parsed and gated on every poll and decoded afresh for
// every answer. Both run side by side on one engine through recorded poll
// sequences and must hand out the same snapshots at the same polls.
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::EngineFixture;

// The table without replacements. The wrappers below call through it, since calling through the
// patched library would bring them back into themselves.
const EngineEntryPoints& ref_real() {
    return EngineLibrary::linked().entries();
}

// The entry points are plain function pointers and cannot capture, so their switches and the fetch
// counter live at namespace scope. SetUp clears the two switches but not the counter, so a test
// that reads the counter zeroes it first.
bool g_ref_fail_reads = false;
bool g_ref_fail_meters = false;
int g_ref_whole_snapshots = 0;

// Stands in for a call that fails. The real call is skipped, so the handle passed in is freed here
// or it would leak. The free reports into its own status, which keeps it from overwriting the
// failure code left in st for the caller.
VelkorByteBuffer ref_fail(VelkorEngineHandle h, VelkorCallStatus* st) {
    VelkorCallStatus inner{};
    ref_real().free(h, &inner);
    st->code = 2;
    return {0, 0, nullptr};
}
// Counts before it looks at the switch, so a failed fetch counts too. On failure the since buffer
// has to be released here as well as the handle, because the real snapshot call that takes them
// both is not made.
VelkorByteBuffer ref_snapshot(VelkorEngineHandle h, VelkorByteBuffer since, VelkorCallStatus* st) {
    ++g_ref_whole_snapshots;
    if (!g_ref_fail_reads) return ref_real().snapshot(h, since, st);
    VelkorCallStatus inner{};
    ref_real().buffer_free(since, &inner);
    return ref_fail(h, st);
}
// Shares its switch with ref_snapshot. The old poll reads through snapshot and the new one can
// read through poll_state, so one switch has to break both for the two to stay comparable.
VelkorByteBuffer ref_poll_state(VelkorEngineHandle h, VelkorCallStatus* st) {
    return g_ref_fail_reads ? ref_fail(h, st) : ref_real().poll_state(h, st);
}
VelkorByteBuffer ref_meters(VelkorEngineHandle h, VelkorCallStatus* st) {
    return g_ref_fail_meters ? ref_fail(h, st) : ref_real().meters(h, st);
}

// Copies the real table once and swaps three entries; the other entries still reach the engine.
// The object is static because the seams keep only a pointer to it and it must outlive the engines
// made from it.
EngineLibrary& ref_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = ref_real();
        t.snapshot = ref_snapshot;
        t.poll_state = ref_poll_state;
        t.meters = ref_meters;
        return t;
    }());
    return lib;
}

// Accepts booleans as well as numbers. A missing key, a string or a null gives nullopt, which lets
// a caller tell an absent value from 0.
std::optional<int64_t> ref_int(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    if (it == obj.end() || !(it->is_number() || it->is_boolean())) return std::nullopt;
    return json_int64(*it);
}
// Only a JSON true counts: a missing key, a null and the number 1 all read as false.
bool ref_flag(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// The poll as it was, step for step.
class ReferencePoll {
  public:
    // Without a revision the gate is skipped and neither last_ nor sounding_ is touched, so such a
    // call cannot hide a change from the next gated poll. A failed read returns before any state
    // is written, with the same effect.
    std::optional<StudioProjectSnapshot> poll(RealStudioEngine& engine,
                                              std::optional<uint64_t> revision) {
        const VelkorEngine& e = engine.copilotClient().engine;
        auto reply = e.snapshot(std::nullopt);
        if (!reply) return std::nullopt;
        const EngineJSON snap = EngineJSON::parse(*reply);
        const Json& root = snap.raw();
        uint64_t seq = 0;
        if (auto s = root.find("seq"); s != root.end() && (s->is_number() || s->is_boolean()))
            if (auto u = json_uint64(*s)) seq = *u;
        const Key now = key_of(root);
        if (revision) {
            // sounding_ comes from the last snapshot handed out under a revision. After a stop,
            // polls therefore go on being answered until one snapshot shows the meters at or below
            // -60; the poll after that can be gated.
            const bool live = now.playing || now.inputOpen || sounding_;
            // Tests seq for equality, not order, so a lower seq than the caller's also counts as a
            // change.
            if (!live && now == last_ && seq == *revision) return std::nullopt;
            last_ = now;
        }
        // Meters are fetched only once the gate has let the poll through. If this call fails the
        // poll is still answered, with a null meters pointer handed to buildSnapshot.
        auto metersReply = e.meters();
        std::optional<EngineJSON> meters;
        if (metersReply) meters = EngineJSON::parse(*metersReply);
        StudioProjectSnapshot built = engine.buildSnapshot(snap, meters ? &*meters : nullptr, seq);
        // The threshold is strict: a peak of exactly -60 counts as silence, -59.9 keeps the next
        // poll live. Master, tracks and nodes are all looked at, so sound in any one of them is
        // enough.
        if (revision) {
            bool s = built.master.meter.peakDB > -60 || built.master.meter.truePeakDB > -60;
            for (const auto& t : built.tracks)
                s = s || t.meter.peakDB > -60;
            for (const auto& [id, m] : built.nodeMeters)
                s = s || m.peakDB > -60;
            sounding_ = s;
        }
        return built;
    }

  private:
    // What the gate compares besides seq. The optionals keep "no loop" apart from a loop starting
    // at tick 0, and the defaulted equality takes in any field added later.
    struct Key {
        bool playing = false;
        int64_t position = 0;
        bool metronome = false;
        std::optional<int64_t> loopStart, loopEnd;
        bool recording = false;
        std::optional<std::string> recordingTrackId;
        bool inputOpen = false;
        bool inputListening = false;
        bool performance = false;
        std::vector<int64_t> sounding;
        int64_t keepableNotes = 0;
        std::optional<int64_t> endTicks;
        bool operator==(const Key&) const = default;
    };
    static Key key_of(const Json& root) {
        Key k;
        static const Json kEmpty = Json::object();
        // A reply without a transport object is read as an empty one, so the flags become false
        // and the position 0 instead of the lookup failing.
        const Json* t = &kEmpty;
        if (auto it = root.find("transport"); it != root.end() && it->is_object()) t = &*it;
        k.playing = ref_flag(*t, "playing");
        k.position = ref_int(*t, "positionTicks").value_or(0);
        k.metronome = ref_flag(*t, "metronomeEnabled");
        if (auto loop = t->find("loop"); loop != t->end() && loop->is_object()) {
            k.loopStart = ref_int(*loop, "startTicks");
            k.loopEnd = ref_int(*loop, "endTicks");
        }
        k.recording = ref_flag(*t, "recording");
        if (auto r = t->find("recordingTrackId"); r != t->end() && r->is_string())
            k.recordingTrackId = r->get<std::string>();
        k.inputOpen = ref_flag(*t, "inputOpen");
        k.inputListening = ref_flag(*t, "inputListening");
        // The presence of the block is recorded by itself, so an empty performance object still
        // differs from none. The sounding list is compared in order, and entries that are not
        // numbers are left out.
        if (auto p = root.find("performance"); p != root.end() && p->is_object()) {
            k.performance = true;
            if (auto s = p->find("sounding"); s != p->end() && s->is_array())
                for (const auto& e : *s)
                    if (e.is_number())
                        if (auto v = json_int64(e)) k.sounding.push_back(*v);
            k.keepableNotes = ref_int(*p, "keepableNotes").value_or(0);
            if (auto e = p->find("endTicks"); e != p->end() && e->is_number())
                k.endTicks = json_int64(*e);
        }
        return k;
    }
    Key last_;
    bool sounding_ = false;
};

// A take lane's id is minted afresh by every decode; all else must agree.
StudioProjectSnapshot ref_comparable(StudioProjectSnapshot s) {
    // Clearing the id on both sides makes it compare equal, while a lane found on one side only
    // still shows as a difference. The snapshot is taken by value, so the caller's copy keeps its
    // id.
    for (auto& t : s.tracks)
        if (t.takeLane) t.takeLane->id = Uuid{};
    return s;
}

class PollReferenceTest : public EngineFixture {
  protected:
    void SetUp() override {
        testing::keep_off_audio_devices();
        g_ref_fail_reads = g_ref_fail_meters = false;
        RealStudioEngineSeams seams;
        seams.library = &ref_library();
        // A frozen clock. The two snapshots of one step are built at different moments and would
        // otherwise carry different times, which snapshot equality takes into account.
        seams.uptime = [] { return 42.0; };
        seams.log = [this](const std::string& l) { logs.push_back(l); };
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made);
        engine = std::move(*made);
    }
    // One poll of both, as the view model asks them: the revision each last
    // handed out. Returns whether they handed out anything.
    bool both(const std::string& step) {
        // Each side carries its own revision, so a wrong answer from one does not feed the other.
        // Both start empty, which makes the very first poll ungated. The result is the reference's
        // answer, and it is also the one counted in handedOut.
        auto a = reference.poll(*engine, revisionA);
        auto b = engine->snapshot(revisionB);
        EXPECT_EQ(a.has_value(), b.has_value()) << step;
        if (a) revisionA = a->revision;
        if (b) revisionB = b->revision;
        if (a && b) {
            EXPECT_TRUE(ref_comparable(*a) == ref_comparable(*b)) << step;
        }
        ++polls;
        if (a) ++handedOut;
        return a.has_value();
    }
    void polls3(const std::string& step) {
        // The first poll after a change should see it; the two that follow show whether both gates
        // close, or stay open, together.
        for (int i = 0; i < 3; ++i)
            both(step + " #" + std::to_string(i));
    }
    // ASSERT_TRUE needs a function returning void and leaves only this helper, so a refused
    // command marks the test failed but the sequence runs on.
    void send(const StudioEngineCommand& c) { ASSERT_TRUE(engine->send(c).ok) << catalogName(c); }

    ReferencePoll reference;
    std::optional<uint64_t> revisionA, revisionB;
    int polls = 0;
    int handedOut = 0;
};

TEST_F(PollReferenceTest, RecordedSequencesAgree) {
    send(cmd::TrackAdd{"t1", "Keys", 0});
    send(cmd::Catalog{
        "clip.placeMidi",
        {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 960}}});
    polls3("first");  // idle
    EXPECT_FALSE(both("idle"));

    send(cmd::TransportPlay{});
    polls3("playing");
    // While playing, the gate stays open even when no command has moved the revision.
    EXPECT_TRUE(both("playing"));
    send(cmd::TrackMute{engine->trackUUID("t1"), true});
    polls3("a command while playing");
    send(cmd::TransportStop{});
    polls3("stopped");
    EXPECT_FALSE(both("stopped"));

    engine->setMetronome(true, std::nullopt, std::nullopt);
    polls3("metronome on");
    send(cmd::TransportSeek{1920});
    polls3("seek");
    send(cmd::TransportLoopSet{0, 3840});
    polls3("loop");
    send(cmd::TransportPlay{});
    polls3("playing in the loop");
    send(cmd::TransportLoopClear{});
    polls3("loop cleared while playing");
    send(cmd::TransportStop{});
    polls3("stopped again");

    // Played notes move the performance block alone.
    (void)engine->previewNote(engine->trackUUID("t1"), 60, 100, StudioNoteAuditionGate::on);
    polls3("note held");
    (void)engine->previewNote(engine->trackUUID("t1"), 60, 100, StudioNoteAuditionGate::off);
    polls3("note released");
    (void)engine->discardPerformance();
    polls3("notes discarded");

    send(cmd::TrackAdd{"t2", "Bass", 1});
    polls3("a command");
    ASSERT_TRUE(engine->undo());
    polls3("undo");
    ASSERT_TRUE(engine->redo());
    polls3("redo");

    // A failing call answers nothing on both; the next poll compares against
    // what was handed out before it.
    g_ref_fail_reads = true;
    polls3("reads fail");
    // The change lands while neither side can read it, so the first poll after the reads return
    // has to deliver it.
    send(cmd::TrackSolo{engine->trackUUID("t2"), true});
    polls3("a command while reads fail");
    g_ref_fail_reads = false;
    polls3("reads back");
    g_ref_fail_meters = true;
    send(cmd::TransportPlay{});
    // A meters failure does not silence the poll: both sides must still answer, and with equal
    // snapshots.
    polls3("meters fail while playing");
    g_ref_fail_meters = false;
    send(cmd::TransportStop{});
    polls3("meters back");

    // More changes than the engine's change log keeps between two polls.
    for (int i = 0; i < 520; ++i)
        send(cmd::TrackMute{engine->trackUUID("t1"), i % 2 == 0});
    polls3("resync");
    EXPECT_FALSE(both("settled"));
    // Agreement would mean little if both sides were silent throughout or answered every time, so
    // at least 16 polls must fall on each side.
    EXPECT_GT(handedOut, 15);
    EXPECT_GT(polls - handedOut, 15);
}

TEST_F(PollReferenceTest, PlayingOverAStillProjectFetchesItOnce) {
    send(cmd::TrackAdd{"t1", "Keys", 0});
    ASSERT_TRUE(engine->snapshot(0));
    send(cmd::TransportPlay{});
    ASSERT_TRUE(engine->snapshot(1));
    // The polls above have already fetched the project. Zeroing the counter here leaves only
    // refetches to be counted, and five playing polls must be answered without one.
    g_ref_whole_snapshots = 0;
    for (int i = 0; i < 5; ++i) {
        auto s = engine->snapshot(1);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->transport.isPlaying);
    }
    EXPECT_EQ(g_ref_whole_snapshots, 0);
    send(cmd::TrackMute{engine->trackUUID("t1"), true});
    auto s = engine->snapshot(1);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->tracks.at(0).muted);
    // The mute changed the project itself, so the kept copy is out of date: exactly one fetch
    // replaces it, and the answer already shows the mute.
    EXPECT_EQ(g_ref_whole_snapshots, 1);
    // Idle polls never fetch the project.
    send(cmd::TransportStop{});
    // The revision is from before the stop. It still fits the idle polls below because stopping
    // the transport does not move it; the stop shows up through the transport state instead.
    ASSERT_TRUE(engine->snapshot(s->revision));
    g_ref_whole_snapshots = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(engine->snapshot(s->revision));
    EXPECT_EQ(g_ref_whole_snapshots, 0);
}

}  // namespace
}  // namespace velkor::engine_client
