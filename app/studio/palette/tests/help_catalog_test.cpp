// The help catalogue's rows and the verbosity rule, as tables.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <set>

#include "velkor/studio_palette/studio_help.hpp"

namespace velkor::studio_palette {
namespace {

using V = StudioHelpVerbosity;

TEST(StudioHelpCatalogTest, ResolvesEveryVerbosityByTheTable) {
    const StudioHelpEntry* bpm = StudioHelpCatalog::entry("transport.bpm");
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->terse, "Tempo");
    struct Row {
        V verbosity;
        std::optional<QString> tooltip;
    } rows[] = {{V::teaching, bpm->teaching}, {V::terse, "Tempo"}, {V::off, std::nullopt}};
    for (const Row& r : rows) {
        auto got = StudioHelpCatalog::resolve("transport.bpm", r.verbosity);
        ASSERT_TRUE(got) << raw_value(r.verbosity).toStdString();
        EXPECT_EQ(got->tooltip, r.tooltip) << raw_value(r.verbosity).toStdString();
        // The hint is the teaching text at every verbosity.
        EXPECT_EQ(got->accessibilityHint, bpm->teaching);
    }
}

TEST(StudioHelpCatalogTest, UnknownIdsResolveToNothing) {
    for (const char* id : {"", "transport", "transport.bpm ", "Transport.bpm", "fx.param.bypass",
                           "layout.divider.timeline"}) {
        EXPECT_EQ(StudioHelpCatalog::entry(id), nullptr) << id;
        for (V v : {V::teaching, V::terse, V::off})
            EXPECT_FALSE(StudioHelpCatalog::resolve(id, v)) << id;
    }
}

TEST(StudioHelpCatalogTest, GroupsHoldTheirIdsInCatalogueOrder) {
    const std::vector<QString> toolbar{"toolbar.browser.show",
                                       "toolbar.browser.hide",
                                       "toolbar.import",
                                       "toolbar.instrument",
                                       "toolbar.instrument.synth",
                                       "toolbar.instrument.sampler",
                                       "toolbar.instrument.drumRack",
                                       "toolbar.pianoRoll.show",
                                       "toolbar.pianoRoll.hide",
                                       "toolbar.routing.show",
                                       "toolbar.routing.hide",
                                       "toolbar.keys.show",
                                       "toolbar.keys.hide",
                                       "toolbar.inspector.show",
                                       "toolbar.inspector.hide",
                                       "toolbar.help"};
    const std::vector<QString> transport{"transport.returnToStart",
                                         "transport.rewind",
                                         "transport.fastForward",
                                         "transport.play",
                                         "transport.pause",
                                         "transport.stop",
                                         "transport.metronome.off",
                                         "transport.metronome.on",
                                         "transport.metronome.level",
                                         "transport.record",
                                         "transport.record.blocked",
                                         "transport.position",
                                         "transport.volume",
                                         "transport.bpm",
                                         "transport.key",
                                         "transport.timeSignature",
                                         "transport.snap",
                                         "transport.follow",
                                         "transport.loop.off",
                                         "transport.loop.on",
                                         "transport.meters",
                                         "transport.engine",
                                         "transport.export",
                                         "transport.generate"};
    const std::vector<QString> layout{"layout.divider.browser", "layout.divider.inspector",
                                      "layout.divider.copilot", "layout.divider.pianoRoll",
                                      "layout.divider.routing", "layout.divider.mixer",
                                      "layout.divider.keyboard"};
    // The piano roll pane's toolbar follows the studio's own groups.
    const std::vector<QString> pianoRoll{
        "pianoRoll.tool",          "pianoRoll.grid",        "pianoRoll.zoomOut",
        "pianoRoll.zoomIn",        "pianoRoll.shorterRows", "pianoRoll.tallerRows",
        "pianoRoll.undo",          "pianoRoll.redo",        "pianoRoll.duplicate",
        "pianoRoll.delete",        "pianoRoll.quantize",    "pianoRoll.velocityLane",
        "pianoRoll.selectionCount"};
    // The track header column's own group, then the mixer's mute and solo it shares.
    const std::vector<QString> trackHeader{"trackHeader.row",
                                           "trackHeader.origin.played",
                                           "trackHeader.origin.layered",
                                           "trackHeader.origin.imported",
                                           "trackHeader.arm",
                                           "trackHeader.disarm",
                                           "trackHeader.automation",
                                           "trackHeader.volume",
                                           "trackHeader.takes.show",
                                           "trackHeader.takes.hide",
                                           "trackHeader.automation.clear",
                                           "trackHeader.automation.hide",
                                           "trackHeader.instrument.add",
                                           "trackHeader.color",
                                           "trackHeader.height"};
    const std::vector<QString> mixer{"mixer.mute", "mixer.unmute", "mixer.solo", "mixer.unsolo"};
    auto ids = [](std::span<const StudioHelpEntry> g) {
        std::vector<QString> out;
        for (const auto& e : g)
            out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(StudioHelpCatalog::toolbar()), toolbar);
    EXPECT_EQ(ids(StudioHelpCatalog::transport()), transport);
    EXPECT_EQ(ids(StudioHelpCatalog::pianoRoll()), pianoRoll);
    EXPECT_EQ(ids(StudioHelpCatalog::trackHeader()), trackHeader);
    EXPECT_EQ(ids(StudioHelpCatalog::mixer()), mixer);
    EXPECT_EQ(ids(StudioHelpCatalog::layout()), layout);
    // The groups in the catalogue's order: the dividers come after the areas.
    std::vector<QString> all = toolbar;
    for (const auto* g : {&transport, &pianoRoll, &trackHeader, &mixer, &layout})
        all.insert(all.end(), g->begin(), g->end());
    EXPECT_EQ(ids(StudioHelpCatalog::entries()), all);
    for (const QString& id : all) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << id.toStdString();
        EXPECT_EQ(e->id, id);
    }
}

// The lengths every row keeps: a few words for the name, a few sentences to teach.
TEST(StudioHelpCatalogTest, TextsKeepTheirLengths) {
    for (const auto& e : StudioHelpCatalog::entries()) {
        EXPECT_GE(e.terse.size(), 2) << e.id.toStdString();
        EXPECT_LE(e.terse.size(), 41) << e.id.toStdString();
        EXPECT_GE(e.teaching.size(), 33) << e.id.toStdString();
        EXPECT_LE(e.teaching.size(), 513) << e.id.toStdString();
        EXPECT_FALSE(e.control.isEmpty()) << e.id.toStdString();
    }
}

TEST(StudioHelpCatalogTest, ShortTextsOfTheReadoutsAndSettings) {
    const std::pair<const char*, const char*> rows[] = {
        {"transport.position", "Play head position"},
        {"transport.bpm", "Tempo"},
        {"transport.key", "Musical key"},
        {"transport.timeSignature", "Time signature"},
        {"transport.snap", "Snap division"},
        {"transport.follow", "Follow the play head"},
        {"transport.volume", "Master volume"},
        {"transport.metronome.off", "Turn the click on"},
        {"transport.metronome.on", "Turn the click off"},
        {"transport.record.blocked", "Record (no armed track)"},
        {"toolbar.help", "Tooltip detail"},
        {"transport.engine", "Audio engine status"}};
    for (const auto& [id, terse] : rows) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->terse, QString::fromUtf8(terse)) << id;
    }
    EXPECT_EQ(StudioHelpCatalog::entry("toolbar.help")->teaching,
              "Choose how much every control in the Studio explains itself when you hover it. "
              "Leave it on \"Explain everything\" until the app feels familiar.");
    EXPECT_EQ(StudioHelpCatalog::entry("transport.metronome.on")->teaching,
              QString::fromUtf8("Stop the click. It is only ever a guide for you while you play "
                                "\u2014 it is never recorded onto a track and never appears in "
                                "a song you export."));
    // The position readout counts from 1, and its help says so.
    EXPECT_TRUE(StudioHelpCatalog::entry("transport.position")->teaching.contains("reads 9.1.1"));
}

TEST(StudioHelpCatalogTest, TrackHeaderEntriesNameWhatTheControlDoesNow) {
    const std::pair<const char*, const char*> rows[] = {
        {"trackHeader.arm", "Arm this track for recording"},
        {"trackHeader.disarm", "Disarm this track"},
        {"trackHeader.takes.show", "Show the takes"},
        {"trackHeader.takes.hide", "Hide the takes"},
        {"trackHeader.origin.played", "This track made itself when you played"},
        {"mixer.mute", "Mute this track"},
        {"mixer.unmute", "Unmute this track"},
        {"mixer.solo", "Solo this track"},
        {"mixer.unsolo", "Stop soloing this track"}};
    for (const auto& [id, terse] : rows) {
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->terse, QString::fromUtf8(terse)) << id;
    }
    // The undo key is named as this desktop writes it.
    EXPECT_EQ(StudioHelpCatalog::entry("trackHeader.origin.played")->teaching,
              QString::fromUtf8(
                  "You pressed a key on a project that had nothing to play it with, so this "
                  "track and its instrument were made for you rather than leaving the keyboard "
                  "silent. It is an ordinary track \u2014 rename it, record onto it, or delete "
                  "it from the right-click menu. Ctrl+Z right after it appears takes it back."));
    EXPECT_EQ(StudioHelpCatalog::entry("trackHeader.origin.played")->control,
              "Made when you played");
}

TEST(StudioHelpCatalogTest, DividerEntries) {
    struct Row {
        const char* pane;
        const char* control;
        const char* terse;
        const char* teachingStart;
    } rows[] = {
        {"browser", "browser edge", "Resize the browser", "Drag this edge to make the song"},
        {"inspector", "inspector edge", "Resize the inspector",
         "Drag this edge to change how much"},
        {"copilot", "Vantorel edge", "Resize Vantorel's console", "Drag this edge to give the"},
        {"pianoRoll", "piano roll edge", "Resize the piano roll",
         "Drag this edge up to make the note"},
        {"routing", "routing edge", "Resize the routing panel",
         "Drag this edge to change how tall the routing"},
        {"mixer", "mixer edge", "Resize the mixer", "Drag this edge to change how tall the mixer"},
        {"keyboard", "keyboard edge", "Resize the on-screen keyboard",
         "Drag this edge up to make the piano"},
    };
    for (const Row& r : rows) {
        const QString id = QStringLiteral("layout.divider.") + r.pane;
        const StudioHelpEntry* e = StudioHelpCatalog::entry(id);
        ASSERT_NE(e, nullptr) << r.pane;
        EXPECT_EQ(e->control, r.control);
        EXPECT_EQ(e->terse, r.terse);
        EXPECT_TRUE(e->teaching.startsWith(r.teachingStart)) << r.pane;
    }
    EXPECT_TRUE(StudioHelpCatalog::entry("layout.divider.mixer")
                    ->teaching.contains("a strip that is cut off has buttons you cannot click"));
}

class HelpVerbosityTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("help.ini")};
};

TEST_F(HelpVerbosityTest, StoredValuesReadByTheTable) {
    EXPECT_EQ(stored_help_verbosity(defaults), V::teaching);  // absent
    const std::pair<const char*, V> rows[] = {
        {"teaching", V::teaching}, {"terse", V::terse},  {"off", V::off},        {"", V::teaching},
        {"verbose", V::teaching},  {"Off", V::teaching}, {" terse", V::teaching}};
    for (const auto& [stored, want] : rows) {
        defaults.setValue(kHelpVerbosityKey, QString::fromUtf8(stored));
        EXPECT_EQ(stored_help_verbosity(defaults), want) << stored;
        // Reading never rewrites the stored text.
        EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), QString::fromUtf8(stored));
    }
    const std::tuple<V, const char*, const char*> titles[] = {
        {V::teaching, "Explain everything", "Hovering a control tells you what it does."},
        {V::terse, "Just the names", "Hovering a control tells you its name only."},
        {V::off, "No tooltips",
         "Nothing appears on hover. VoiceOver still describes every control."}};
    for (const auto& [v, title, line] : titles) {
        EXPECT_EQ(display_title(v), title);
        EXPECT_EQ(verbosity_line(v), line);
        EXPECT_EQ(help_verbosity_from_raw(raw_value(v)), v);
    }
}

TEST_F(HelpVerbosityTest, SettingStoresRawValuesAndNotifiesOnAChange) {
    StudioHelp help(&defaults);
    QSignalSpy changed(&help, &StudioHelp::verbosityChanged);
    EXPECT_EQ(help.verbosity(), "teaching");
    help.setVerbosity("teaching");  // already in effect; stored now, nothing shown changes
    EXPECT_EQ(changed.count(), 0);
    help.setVerbosity("off");
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(changed.count(), 1);
    help.setVerbosity("loud");  // not a verbosity: ignored
    EXPECT_EQ(defaults.stringValue(kHelpVerbosityKey), "off");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(help.tooltip("transport.play", help.verbosity()), "");
    EXPECT_EQ(help.hint("transport.play", help.verbosity()),
              StudioHelpCatalog::entry("transport.play")->teaching);
    help.setVerbosity("terse");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(help.tooltip("transport.play", help.verbosity()), "Play");
    EXPECT_EQ(help.hint("transport.play", help.verbosity()), "");
    EXPECT_EQ(help.resolution("transport.play"),
              (StudioHelpResolution{QString("Play"),
                                    StudioHelpCatalog::entry("transport.play")->teaching}));
    // Unknown ids attach nothing at any verbosity.
    EXPECT_EQ(help.tooltip("nope", "teaching"), "");
    EXPECT_EQ(help.hint("nope", "off"), "");
    // The menu's own tooltip does not depend on the verbosity.
    EXPECT_EQ(help.menuTooltip(), StudioHelpCatalog::entry("toolbar.help")->teaching);
}

}  // namespace
}  // namespace velkor::studio_palette
