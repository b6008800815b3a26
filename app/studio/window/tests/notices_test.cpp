// Recovery notices, the silent-preview hint and the preview-engine notice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/window/notices.hpp"

namespace velkor::studio {
namespace {

// Supplies the toast managers in these tests with ids that differ from toast to toast. The counter
// sits behind a shared_ptr, so copies of the returned function go on counting together instead of
// each starting again. The count goes into the last byte: the first id ends in 1, the second in 2,
// and an eight-bit counter would come round to 0 after 255 calls. The rate-limit test relies on
// the ids differing, since it tells a new toast from an old one by id.
engine_client::UuidSource notice_ids() {
    auto n = std::make_shared<uint8_t>(0);
    return [n] {
        engine_client::Uuid u;
        u.bytes[15] = ++*n;
        return u;
    };
}

// Turns a JSON literal into facts. The parse throws on malformed text, so a typing slip in a table
// row ends the test with an exception rather than passing as empty facts. A root that is valid but
// not an object, such as [1,2], does reach from().
StudioProjectRecoveryFacts facts_of(const char* json) {
    return StudioProjectRecoveryFacts::from(nlohmann::json::parse(json));
}

// The rows overlap on purpose to pin the order of the rules. Dropped lines win over a checkpoint
// ahead of the journal (second notice), and a checkpoint ahead wins over a replay (fourth notice).
// Counts choose their grammar: 1 gives "1 change was", while 0 and 12 give "changes were".
TEST(StudioProjectRecovery, NoticeTextsByFirstMatchingRule) {
    // Both rebuilt texts quote the save shortcut, so the table takes it from the helper and spells
    // out no key names of its own.
    const QString save = save_shortcut_text();
    struct Case {
        const char* json;
        // An empty optional means that no notice at all is due, which differs from a notice with
        // empty text.
        std::optional<QString> want;
    } cases[] = {
        {R"({})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"({"commandsRecovered":12,"corruptLinesDropped":3,"quarantinedJournal":"/p/j.bad"})",
         "Part of this project's saved history was damaged. 12 changes were recovered and 3 were "
         "lost. Check the song before you carry on. The damaged file was kept alongside the "
         "project."},
        {R"({"commandsRecovered":1,"corruptLinesDropped":1,"checkpointAheadOfJournal":true})",
         "Part of this project's saved history was damaged. 1 change was recovered and 1 was lost. "
         "Check the song before you carry on."},
        {R"({"commandsRecovered":0,"corruptLinesDropped":2,"quarantinedJournal":""})",
         "Part of this project's saved history was damaged. 0 changes were recovered and 2 were "
         "lost. Check the song before you carry on. The damaged file was kept alongside the "
         "project."},
        {R"({"checkpointAheadOfJournal":true,"replayedFromJournal":true})",
         "This project's saved history is shorter than its project file, so some recent work may "
         "be missing. Check the song before you carry on."},
        {R"({"replayedFromJournal":true,"commandsRecovered":1})",
         "This project was rebuilt from its saved history \u2014 1 change recovered, nothing "
         "lost. Press " +
             save + " to write a fresh copy."},
        {R"({"checkpointMissing":true})",
         "This project was rebuilt from its saved history \u2014 0 changes recovered, nothing "
         "lost. Press " +
             save + " to write a fresh copy."},
        {R"({"tornTailDropped":1})",
         "The app closed unexpectedly last time, so the very last thing you did may not have been "
         "saved. Everything before it is here."},
        {R"({"tornTailDropped":0,"quarantinedJournal":"x"})", std::nullopt},
        // Text where a number or boolean belongs reads as 0 or false.
        {R"({"corruptLinesDropped":"3","checkpointMissing":"yes"})", std::nullopt},
        // Out of the 64-bit range: 0.
        {R"({"corruptLinesDropped":1e30,"tornTailDropped":1})",
         "The app closed unexpectedly last time, so the very last thing you did may not have been "
         "saved. Everything before it is here."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudioProjectRecovery::notice(facts_of(c.json)), c.want) << c.json;
}

// Follows the reported flag. A call without facts leaves it false, so a later call can still show
// the notice; the first call with facts sets it, and the calls after that stay silent.
TEST(StudioProjectRecoveryReporter, ShowsOncePerProcessAndOnlyWithFacts) {
    foundation::VirtualScheduler s;
    // The manager holds a pointer to the scheduler, so the scheduler is declared first and is
    // destroyed last.
    foundation::ToastManager toasts(notice_ids(), &s);
    StudioProjectRecoveryReporter r;
    r.showIfNeeded(std::nullopt, toasts);  // the preview engine, or a failed read
    EXPECT_FALSE(r.reported);
    EXPECT_FALSE(toasts.hasToast());
    r.showIfNeeded(facts_of(R"({"tornTailDropped":2})"), toasts);
    EXPECT_TRUE(r.reported);
    ASSERT_TRUE(toasts.hasToast());
    EXPECT_EQ(toasts.currentStyle(), foundation::ToastStyle::Warning);
    EXPECT_TRUE(toasts.currentMessage().startsWith("The app closed unexpectedly"));
    // Moves virtual time, not real time: five seconds are enough for the warning to leave.
    s.advance(5.0);
    EXPECT_FALSE(toasts.hasToast());
    // The same facts again, with the previous toast already gone. An empty manager here therefore
    // shows that the flag held the notice back, not that an old toast was still in the way.
    r.showIfNeeded(facts_of(R"({"tornTailDropped":2})"), toasts);
    EXPECT_FALSE(toasts.hasToast());
    // Clean facts still count as looked at.
    StudioProjectRecoveryReporter clean;
    // "{}" yields no notice, yet it counts as an answer and sets the flag, unlike the missing
    // facts at the start of this test.
    clean.showIfNeeded(facts_of("{}"), toasts);
    EXPECT_TRUE(clean.reported);
    EXPECT_FALSE(toasts.hasToast());
}

TEST(StudioSilentPreview, MessageNamesTheInstrumentButtonWhenAsked) {
    // Blanks and the line break around the reason are trimmed before the sentence is built, and
    // the full stop is added by the message itself.
    EXPECT_EQ(StudioSilentPreview::message("  the track is muted \n"),
              "No sound \u2014 the track is muted.");
    // The capitals show that the search for the instrument phrase ignores case, while the reason
    // is still quoted as it was written.
    EXPECT_EQ(StudioSilentPreview::message("Add An Instrument first"),
              "No sound \u2014 Add An Instrument first. Press + Instrument on the track header to "
              "add one.");
}

// Two limits are bracketed by the table. Any second hint is held back at 3 s but a different
// reason passes at 6 s; the same reason is held back at 10 s and passes at 20 s. An audible press
// lifts both, so the same reason may return after 1 s. Blank or missing reasons and a gate that is
// off leave no trace that would delay the next real hint.
TEST(StudioSilentPreviewReporter, RateLimitsByTimeAndReason) {
    using G = StudioNoteAuditionGate;
    // Builds a press that made no sound, with or without a reason.
    auto silent = [](std::optional<std::string> r) { return StudioNotePreviewOutcome{false, r}; };
    const StudioNotePreviewOutcome audible{true, std::nullopt};
    struct Press {
        double at;
        StudioNotePreviewOutcome outcome;
        G gate;
        std::optional<QString> shows;  // the toast shown by this press
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
    } cases[] = {
        {"different reasons 3 s apart",
         {{0, silent("muted"), G::oneShot, "No sound \u2014 muted."},
          {3, silent("no instrument"), G::oneShot, std::nullopt}}},
        {"same reason at 10 s and 20 s",
         {{0, silent("muted"), G::on, "No sound \u2014 muted."},
          {10, silent("muted"), G::on, std::nullopt},
          {20, silent(" muted "), G::on, "No sound \u2014 muted."}}},
        {"a different reason after 6 s",
         {{0, silent("muted"), G::oneShot, "No sound \u2014 muted."},
          {6, silent("no instrument"), G::oneShot, "No sound \u2014 no instrument."}}},
        {"an audible press re-arms",
         {{0, silent("muted"), G::oneShot, "No sound \u2014 muted."},
          {0.5, audible, G::oneShot, std::nullopt},
          {1, silent("muted"), G::oneShot, "No sound \u2014 muted."}}},
        {"blank, missing and off change nothing",
         {{0, silent("   \n"), G::oneShot, std::nullopt},
          {1, silent(std::nullopt), G::oneShot, std::nullopt},
          {2, silent("muted"), G::off, std::nullopt},
          {3, silent("muted"), G::oneShot, "No sound \u2014 muted."}}},
    };
    for (const Case& c : cases) {
        // Each case gets its own manager and reporter, so the time and reason remembered from one
        // case cannot hold back a hint in the next.
        foundation::VirtualScheduler s;
        foundation::ToastManager toasts(notice_ids(), &s);
        StudioSilentPreviewReporter r;
        for (const Press& p : c.presses) {
            // The scheduler is not advanced in this loop, so an earlier toast stays up through the
            // later presses. Its id is noted before the press because hasToast() alone could not
            // tell a new toast from the old one.
            const QString before = toasts.hasToast() ? toasts.currentToast()->id : QString();
            // Table times are offsets: presses at 0 and 20 are reported at 5000 and 5020.
            r.report(p.outcome, p.gate, 5000 + p.at, toasts);
            const bool shown = toasts.hasToast() && toasts.currentToast()->id != before;
            EXPECT_EQ(shown, p.shows.has_value()) << c.name << " at " << p.at;
            // The expectation above does not stop the test on a mismatch, so p.shows is tested
            // again before it is dereferenced.
            if (shown && p.shows) {
                EXPECT_EQ(toasts.currentMessage(), *p.shows) << c.name;
                EXPECT_EQ(toasts.currentStyle(), foundation::ToastStyle::Warning);
            }
        }
    }
}

TEST(StudioEngineFallbackNotice, EndsWithTheReasonInParentheses) {
    // The reason follows the closed sentence in parentheses, unchanged and with no full stop after
    // it.
    EXPECT_EQ(engine_fallback_notice("disk full"),
              "Your project could not be opened, so the Studio is showing a sample project "
              "instead \u2014 nothing here is yours, and changes will not be saved. (disk full)");
}

}  // namespace
}  // namespace velkor::studio
