// A generated song landing as the open project, and the takes browser's
// preview, re-roll, drop, place and purge, on the real engine.
#include <fstream>

#include "studio_fixture.hpp"
#include "velkor/studio/view_model/revise_rules.hpp"

namespace velkor::studio {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class LandingTest : public StudioFixture {
  protected:
    void SetUp() override {
        // The back end's interpreter is the engine's separator double,
        // writing four stems that sum to the mix. Set before the engine
        // exists: its threads read the environment.
        const fs::path backend = dir.path() / "backend";
        // The folders have to exist first, because an ofstream does not create them and would fail
        // without a word. The script itself can stay empty.
        fs::create_directories(backend / "velkor_backend");
        std::ofstream(backend / "velkor_backend" / "rpc_server.py") << "";
        setenv("VELKORS_PYTHON", VELKOR_SEPARATOR_DOUBLE, 1);
        setenv("VELKORS_PYTHON_SRC", backend.c_str(), 1);
        StudioFixture::SetUp();
    }
    // The reverse order of SetUp: the base fixture is taken down first, so the variables are not
    // removed while engine threads may still read them.
    void TearDown() override {
        StudioFixture::TearDown();
        unsetenv("VELKORS_PYTHON");
        unsetenv("VELKORS_PYTHON_SRC");
    }
    // Clicks every half second: 120 BPM.
    std::string clickMix() {
        const std::string p = (dir.path() / "clicks.wav").string();
        // Each click is 0.02 s of tone and 0.48 s of silence, half a second in all. Repeating it
        // 15 times gives 16 clicks, or 8 seconds.
        const std::string sox = "sox -n -r 48000 -c 2 -b 16 '" + p +
                                "' synth 0.02 sine 1000 pad 0 0.48 repeat 15 2>/dev/null";
        EXPECT_EQ(std::system(sox.c_str()), 0) << sox;
        return p;
    }
    // Events still queued on this thread after settle() are delivered by processEvents(), and only
    // then must the future be finished.
    void finish(QFuture<void> f) {
        settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isFinished());
    }
};

TEST_F(LandingTest, AClickMixLandsAsTheOpenProject) {
    auto [t, c] = midiTrack("Old", 0, 3840);
    startPolling();
    const uint64_t before = vm->snapshot()->revision;
    // A selection, a scroll position and an armed revise are set up first, so that the checks
    // below show the landing clearing them.
    vm->setSelection(StudioSelection{{c}, std::nullopt});
    vm->setScrollTicks(7680);
    vm->setReviseArmed(true);
    StudioLandingRequest r;
    r.sourceAudioPath = clickMix();
    r.prompt = "clicks";
    r.declaredBPM = 120;
    clear_crossed();
    QFuture<void> first = vm->land(r);
    // These checks run before any settling: the landing flag is up, and the selection and the
    // armed revise are gone, as soon as land() returns.
    EXPECT_TRUE(vm->landing());
    EXPECT_EQ(vm->selection(), StudioSelection{});
    EXPECT_FALSE(vm->reviseArmed());
    // A second landing while one is in flight does nothing.
    QFuture<void> second = vm->land(r);
    // The ignored call hands back a finished future, so a caller waiting on it does not hang. The
    // count of open_in_studio calls below confirms that only one landing reached the engine.
    EXPECT_TRUE(second.isFinished());
    finish(first);
    EXPECT_FALSE(vm->landing());
    // The streamed part is evaluated only when the check fails, so the empty optional is not
    // dereferenced on success.
    EXPECT_EQ(vm->landingError(), std::nullopt) << *vm->landingError();
    size_t opens = 0;
    for (const auto& x : crossed())
        opens += x.name == "open_in_studio";
    EXPECT_EQ(opens, 1u);
    ASSERT_TRUE(vm->snapshot());
    EXPECT_EQ(vm->snapshot()->revision, vm->lastAdoptedRevision());
    // The first check ties the snapshot to the revision last adopted, and this one shows that it
    // is no longer the old project's.
    EXPECT_NE(vm->snapshot()->revision, before);
    EXPECT_NEAR(vm->snapshot()->tempoBPM, 120.0, 1.0);
    bool oldGone = true;
    for (const auto& track : vm->snapshot()->tracks)
        oldGone = oldGone && track.name != "Old";
    EXPECT_TRUE(oldGone);
    // The loop above would also pass on a project without tracks, so this check is needed beside
    // it.
    EXPECT_FALSE(vm->snapshot()->tracks.empty());
    EXPECT_EQ(vm->scrollTicks(), 0);
}

TEST_F(LandingTest, ARefusedLandingSaysWhyAndKeepsTheProject) {
    midiTrack("Old", 0, 3840);
    startPolling();
    StudioLandingRequest r;
    // Nothing writes this file, so the landing fails on its source. The error is kept in
    // landingError() and the landing flag still has to come down.
    r.sourceAudioPath = (dir.path() / "missing.wav").string();
    finish(vm->land(r));
    ASSERT_TRUE(vm->landingError());
    EXPECT_TRUE(vm->landingError()->starts_with("Open in Studio: ")) << *vm->landingError();
    EXPECT_FALSE(vm->landing());
    EXPECT_EQ(current().tracks.at(0).name, "Old");
}

// Offers two sources of takes: take() builds a browser item by hand with just an id and a region,
// and candidates() has the engine generate real drafts whose ids it will recognise.
class TakesTest : public StudioFixture {
  protected:
    // Gives an empty string when no toast is showing, which is why some checks below also ask that
    // the text is not empty.
    std::string toastNow() {
        const auto& t = foundation::ToastManager::shared().currentToast();
        return t ? t->message.toStdString() : std::string();
    }
    static StudioTakeBrowserItem take(std::optional<int64_t> start, std::optional<int64_t> end,
                                      std::string id = "take_x") {
        StudioTakeBrowserItem i;
        i.takeID = std::move(id);
        i.lineage.regionStartTicks = start;
        i.lineage.regionEndTicks = end;
        return i;
    }
    // Draft takes of a revise over the clip, left as candidates.
    std::vector<std::string> candidates(int variants) {
        // The revise covers the region from 0 to 3840, one bar of 4/4, with no clip selected. The
        // list returned holds one id per promotion, in variant order.
        vm->setSelection(StudioSelection{{}, StudioRegionSelection{0, 3840, {}}});
        vm->reviseVariantCount = variants;
        vm->generateRevise();
        settle();
        std::vector<std::string> out;
        if (!vm->audition()) {
            ADD_FAILURE() << "no revise: " << toastNow();
            return out;
        }
        for (const auto& v : vm->audition()->variants)
            for (const auto& p : v.promotions)
                out.push_back(p.takeID);
        return out;
    }
};

// The view scrolls to one bar of 3840 ticks before the region: 7680 gives 3840, while 1920 would
// give -1920 and is held at 0. A take with a missing end, or with its end at its start, has no
// region to show.
TEST_F(TakesTest, APreviewShowsTheTakesRegionOneBarIn) {
    startPolling();
    const struct {
        std::optional<int64_t> start, end;
        bool shown;
        int64_t scroll;
    } rows[] = {
        {7680, 11520, true, 3840},
        {1920, 5760, true, 0},
        {1920, std::nullopt, false, 0},
        {5760, 5760, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.start.value_or(-1));
        // The odd selection and the scroll of 99 are markers. A refused preview must leave both
        // exactly as they are.
        const StudioSelection before{{Uuid{}}, std::nullopt};
        vm->setSelection(before);
        vm->setScrollTicks(99);
        vm->previewTake(take(r.start, r.end));
        if (r.shown) {
            EXPECT_EQ(vm->selection(),
                      (StudioSelection{{}, StudioRegionSelection{*r.start, *r.end, {}}}));
            EXPECT_EQ(vm->scrollTicks(), r.scroll);
        } else {
            EXPECT_EQ(toastNow(), "This take has no region to preview.");
            EXPECT_EQ(vm->selection(), before);
            EXPECT_EQ(vm->scrollTicks(), 99);
        }
    }
}

TEST_F(TakesTest, PreviewingADraftOfTheAuditionHearsItsVariant) {
    audioTrack("Drums", 4.0);
    startPolling();
    const auto drafts = candidates(2);
    ASSERT_EQ(vm->audition()->auditioningVariant, 0);
    const std::string second = vm->audition()->variants.at(1).promotions.at(0).takeID;
    // Variant 0 is being heard at first, so moving to 1 can only come from matching this take's
    // id. An id outside the audition leaves it at 1.
    vm->previewTake(take(0, 3840, second));
    EXPECT_EQ(vm->audition()->auditioningVariant, 1);
    vm->previewTake(take(0, 3840, "someone else's"));
    EXPECT_EQ(vm->audition()->auditioningVariant, 1);
}

TEST_F(TakesTest, AReRollPrefillsTheRevise) {
    startPolling();
    vm->setInspectorCollapsed(true);
    StudioTakeBrowserItem full = take(7680, 11520);
    full.lineage.prompt = "darker";
    // This is the largest unsigned 64-bit value. It would not survive a signed integer or a
    // double, so the seed field must show every digit.
    full.lineage.seed = 18446744073709551615ull;
    const struct {
        StudioTakeBrowserItem item;
        std::string instruction, seed;
    } rows[] = {{take(std::nullopt, std::nullopt), "", ""},
                {full, "darker", "18446744073709551615"}};
    for (const auto& r : rows) {
        // Disarmed before each row, so that each call has to arm the revise itself.
        vm->setReviseArmed(false);
        vm->rerollFromTake(r.item);
        EXPECT_EQ(vm->reviseInstruction, r.instruction);
        EXPECT_EQ(vm->reviseSeedText, r.seed);
        EXPECT_TRUE(vm->reviseArmed());
        EXPECT_FALSE(vm->inspectorCollapsed());
        EXPECT_EQ(toastNow(), "Prefilled Revise from this take. Edit and Generate.");
    }
    // Checked after the loop, so it is the region of the last row; the row before it has none.
    EXPECT_EQ(vm->selection().region, (StudioRegionSelection{7680, 11520, {}}));
}

TEST_F(TakesTest, ADropUpToABarAfterAClipLandsOnIt) {
    auto [t, c] = audioTrack("Drums", 2.0);  // ticks 0 to 3840
    startPolling();
    const auto drafts = candidates(2);
    ASSERT_EQ(drafts.size(), 2u);
    // Discarding the audition ends the listening but keeps the drafts, which can still be placed
    // by their ids.
    vm->discardAudition();
    settle();
    clear_crossed();
    // The clip ends at 3840 and the bar after it at 7680, so tick 7681 is out of reach. The hint
    // is shown and no placeTake call is made.
    vm->dropTake(drafts[0], t, 3840 + 3840 + 1);
    settle();
    EXPECT_EQ(toastNow(), "Drop a take onto a clip to use it there.");
    EXPECT_EQ(engine->calls("placeTake"), 0);
    Uuid elsewhere;
    // An id that belongs to no track, so there is no clip to find even at tick 0.
    elsewhere.bytes.fill(0x42);
    vm->dropTake(drafts[0], elsewhere, 0);
    EXPECT_EQ(toastNow(), "Drop a take onto a clip to use it there.");

    // At the clip's end tick, and on the last tick of the bar after it.
    vm->dropTake(drafts[1], t, 3840 + 3839);
    settle();
    EXPECT_EQ(engine->calls("placeTake"), 1);
    EXPECT_EQ(toastNow(), "Placed the take on the timeline.");
    // The placed take is now the clip's.
    bool promoted = false;
    for (const auto& i : vm->takesBrowserItems())
        promoted =
            promoted || (i.takeID == drafts[1] && i.status == StudioTakeStatusKind::promoted);
    EXPECT_TRUE(promoted);
    // At the end tick it goes to the same clip, which the engine now keeps
    // for the take it already plays: its words, not the drop hint.
    vm->dropTake(drafts[0], t, 3840);
    settle();
    EXPECT_EQ(engine->calls("placeTake"), 2);
    EXPECT_NE(toastNow(), "Drop a take onto a clip to use it there.");
    EXPECT_FALSE(toastNow().empty());

    // A take id the engine does not know, on a clip that exists. The reply's wording is left open,
    // but it must be neither empty nor the success text.
    vm->placeTakeOnClip("take_gone", c);
    settle();
    EXPECT_NE(toastNow(), "Placed the take on the timeline.");
    EXPECT_FALSE(toastNow().empty());
}

TEST_F(TakesTest, PurgeSaysHowManyAndHowMuch) {
    const struct {
        int count;
        int64_t bytes;
        const char* text;
    } rows[] = {{1, 0, "Purged 1 take."},
                {3, 13107200, "Purged 3 takes (12.5 MB)."},
                {1, 1048576, "Purged 1 take (1.0 MB)."},
                {2, 0, "Purged 2 takes."}};
    // The size is in units of 1048576 bytes with one decimal, so 13107200 becomes 12.5 MB, and
    // zero bytes leave out the brackets. The first and third rows fix the singular "take".
    for (const auto& r : rows)
        EXPECT_EQ(purge_summary(r.count, r.bytes), r.text);

    audioTrack("Drums", 2.0);
    startPolling();
    // No take has been generated yet, so purging everything finds nothing and says so.
    vm->purgeTakes(StudioPurgeAll{});
    settle();
    EXPECT_EQ(toastNow(), "No purgeable takes.");
    const auto drafts = candidates(1);
    vm->discardAudition();
    settle();
    vm->purgeTakes(StudioPurgeTake{drafts.at(0)});
    settle();
    // Only the start is compared, because the size that may follow depends on the generated audio.
    EXPECT_TRUE(toastNow().starts_with("Purged 1 take")) << toastNow();
    // The browser's list was refreshed with the purged take in it.
    bool listed = false;
    for (const auto& i : vm->takesBrowserItems())
        listed = listed || i.takeID == drafts[0];
    // Purging does not drop the entry: the refreshed list still holds the take's id.
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace velkor::studio
