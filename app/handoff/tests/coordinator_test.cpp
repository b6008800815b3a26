/*
 * Checks the coordinator without a window or an event loop. Tables of cases cover the extraction
 * of section tags and the fallbacks of a landing request, both through static functions. The
 * remaining tests create a coordinator to check the tab chosen at launch and, by listening to the
 * tab signal, that each hand-off is readable at the moment the tab changes.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velkor/handoff/studio_coordinator.hpp"

using velkor::library::Track;
using velkor::handoff::StudioCoordinator;

TEST(SectionTags, BracketedTagsInOrderCapitalised) {
    using Tags = std::vector<std::string>;
    struct Case {
        std::optional<std::string> lyrics;
        Tags tags;
    };
    // The cases fix the edges: blank tags vanish, 24 characters pass and 25 do not, an unclosed
    // bracket yields nothing, repeats are kept, and a newline is not trimmed although spaces and
    // tabs are.
    const Case cases[] = {
        {"[Verse 1]\nhello\n[CHORUS]\n[ pre-chorus ]", {"Verse 1", "Chorus", "Pre-Chorus"}},
        {"[]\n[   ]\n[\t]", {}},
        {"[" + std::string(25, 'a') + "]", {}},
        {"[" + std::string(24, 'a') + "]", {"A" + std::string(23, 'a')}},
        {"words\n[Intro", {}},
        {"[A] [B", {"A"}},
        {"[[Drop]]", {"[Drop"}},
        {std::nullopt, {}},
        {"", {}},
        {"[Chorus]\n[chorus]", {"Chorus", "Chorus"}},
        {"[ \nbridge ]", {"\nBridge"}},
        // Clusters count once: 24 accented letters stay.
        {"[" +
             [] {
                 std::string s;
                 // Each letter is an e plus a combining accent, so 24 of them are 48 code points
                 // but just 24 clusters, right at the limit.
                 for (int i = 0; i < 24; ++i)
                     s += "e\u0301";
                 return s;
             }() +
             "]",
         {[] {
             // Only the first letter changes case, and its accent stays with it.
             std::string s = "E\u0301";
             for (int i = 1; i < 24; ++i)
                 s += "e\u0301";
             return s;
         }()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudioCoordinator::sectionTags(c.lyrics), c.tags) << c.lyrics.value_or("<none>");
}

TEST(LandingRequest, PromptAndProjectNameFallBackInOrder) {
    struct Case {
        const char* name;
        std::string title, caption;
        std::optional<std::string> originalPrompt;
        std::string prompt;
        std::optional<std::string> projectName;
    };
    // Each row takes away the source that won before it, so the next fallback shows.
    const Case cases[] = {
        {"caption wins", "Song", "warm keys", "older prompt", "warm keys", "Song"},
        {"then the original prompt, even empty", "Song", "", "", "", "Song"},
        {"then the title", "Song", "", std::nullopt, "Song", "Song"},
        {"no title: no project name", "", "", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.title = c.title;
        t.caption = c.caption;
        t.originalPrompt = c.originalPrompt;
        // The file name carries subfolders, and the directory is passed without a final slash
        // because landingRequest adds one.
        t.audioFileName = "Rock/Album/song.wav";
        t.bpm = 96;
        t.key = "A minor";
        t.lyrics = "[Verse]";
        auto r = StudioCoordinator::landingRequest(t, "/data/Audio");
        EXPECT_EQ(r.prompt, c.prompt);
        EXPECT_EQ(r.projectName, c.projectName);
        EXPECT_EQ(r.sourceAudioPath, "/data/Audio/Rock/Album/song.wav");
        EXPECT_EQ(r.declaredBPM, 96);
        EXPECT_EQ(r.key, "A minor");
        EXPECT_EQ(r.sectionTags, std::vector<std::string>{"Verse"});
        // A library track supplies neither a seed nor a model, so both stay unset.
        EXPECT_FALSE(r.seed.has_value());
        EXPECT_FALSE(r.genModel.has_value());
    }
}

TEST(StudioCoordinator, LaunchArgumentOpensTheStudioTab) {
    EXPECT_EQ(StudioCoordinator({"velkor-studio"}).selectedTab(),
              int(velkor::foundation::AppTab::Chat));
    EXPECT_EQ(StudioCoordinator({"velkor-studio", "--open-studio-tab"}).selectedTab(),
              int(velkor::foundation::AppTab::Studio));
    // A longer argument that merely begins with the flag is not accepted.
    EXPECT_EQ(StudioCoordinator({"velkor-studio", "--open-studio-tab=1"}).selectedTab(),
              int(velkor::foundation::AppTab::Chat));
}

TEST(StudioCoordinator, HandOffsWriteThePendingFieldBeforeTheTab) {
    StudioCoordinator c({});
    // What a consumer sees when the tab changes: the field is already there.
    std::vector<std::pair<int, bool>> seen;
    // The connection is direct, so the lambda runs inside setSelectedTab and sees the fields
    // exactly as they are at that moment.
    QObject::connect(&c, &StudioCoordinator::selectedTabChanged, [&] {
        bool present = false;
        switch (c.selectedTab()) {
            case 1:
                present = c.pendingParameters().has_value();
                break;
            case 4:
                present = c.pendingStemSessionID().has_value();
                break;
            case 5:
                present = c.hasPendingLanding() || c.hasPendingStemImport();
                break;
        }
        seen.emplace_back(c.selectedTab(), present);
    });
    velkor::backend::BackendViewModel::MusicParameters params;
    params.caption = "lofi";
    c.openStudioWithParameters(params);
    c.openStemSessions(QUuid::createUuid());
    Track t;
    t.title = "Song";
    c.openInStudio(t, "/a");
    // With the landing cleared, the last visit to tab 5 can be marked present only by the stem
    // import.
    c.setPendingLanding(std::nullopt);  // the consumer takes it
    c.setSelectedTab(velkor::foundation::AppTab::Chat);
    c.openStemsInStudio({.sessionName = "S", .stems = {{"Drums", "/x/drums.wav"}}});
    using P = std::pair<int, bool>;
    // Tab 0 has no pending field in the switch, hence its false. Going there also matters for the
    // last step, since selecting tab 5 twice in a row would signal once.
    EXPECT_EQ(seen, (std::vector<P>{P{1, true}, P{4, true}, P{5, true}, P{0, false}, P{5, true}}));
    // Switching tabs clears nothing; the parameters wait until a consumer takes them.
    EXPECT_EQ(c.pendingParameters()->caption, "lofi");
}
