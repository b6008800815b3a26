/*
 * Runs tables of inputs and expected results through the shell's small decisions: what the tray
 * and the quit alert say, where a window goes, who takes a play/pause press, and how labels and
 * messages read. Where a player is involved it is a real AudioPlayer over a silent output, loading
 * a one-second file that sox writes into a temporary folder, so the sox command must be installed.
 * The tray and routing loops build a new player for each case, so no case inherits what an earlier
 * one loaded or played.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/shell/core/window_manager.hpp"
#include "velkor/shell/app/app_delegate.hpp"
#include "velkor/shell/app/shell_commands.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

using namespace velkor;
using shell::app::TrayRow;

namespace {
// A short real file the silent player opens (nothing renders unless pulled).
QUrl soxFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.path() + "/" + name;
    // The path is quoted for the shell, so a space in it does not split the argument. The sox
    // messages are dropped, which leaves the exit status as the sign of failure.
    const std::string cmd =
        "sox -n -r 8000 -c 1 -b 16 '" + path.toStdString() + "' synth 1 sine 220 2>/dev/null";
    // EXPECT rather than ASSERT: an ASSERT returns without a value, which a function returning
    // QUrl cannot do.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return QUrl::fromLocalFile(path);
}

// Separators become "—", so one list comparison checks the titles, their order and the places of
// the separators together.
QStringList tableTitles(const std::vector<TrayRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << (r.kind == TrayRow::Kind::separator ? "—" : r.title);
    return out;
}
}  // namespace

TEST(TrayMenu, RowsFollowThePlayer) {
    struct Case {
        const char* name;
        // `titled` counts only together with `loaded`; an untitled file falls back to its file
        // name.
        bool handedOver, loaded, titled, playing;
        QStringList rows;
    };
    const QStringList head = {"Open Velkor's Music Studio", "New Track / Generate…",
                              "Chat with Vantorel"};
    const QStringList tail = {"—", "Check for Updates…", "—", "Quit Velkor's Music Studio"};
    // "take.final.wav" must show as "take.final": only the last suffix goes, while a cut at the
    // first dot would leave "take". The last row offers the action, not the state: "Pause" while
    // playing, "Play" while paused.
    const Case cases[] = {
        {"before hand-over", false, false, false, false, head + tail},
        {"nothing loaded", true, false, false, false, head + tail},
        {"titled and paused", true, true, true, false,
         head + QStringList{"—", "Now Playing: Night Drive", "Play"} + tail},
        {"file name fallback, playing", true, true, false, true,
         head + QStringList{"—", "Now Playing: take.final", "Pause"} + tail},
    };
    QTemporaryDir dir;
    const QUrl file = soxFile(dir, "take.final.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player::AudioPlayer player(std::make_unique<foundation::SilentAudioOutput>());
        if (c.loaded) {
            player.load(file);
            // A file that failed to load would leave out the player's rows and look like a fault
            // of the menu, so the test stops here instead.
            ASSERT_FALSE(player.loadFailed());
            if (c.titled) player.setNowPlaying(player::NowPlayingInfo{.title = "Night Drive"});
        }
        if (c.playing) player.play();
        // A null player stands for the time before hand-over and must give the same rows as a
        // player with nothing loaded.
        auto rows = shell::app::trayRows(c.handedOver ? &player : nullptr);
        EXPECT_EQ(tableTitles(rows), c.rows);
        for (const auto& r : rows)
            if (r.title.startsWith("Now Playing")) EXPECT_FALSE(r.enabled);
    }
}

TEST(QuitAlert, CountsAndPronouns) {
    struct Case {
        int n;
        QString informative;
    };
    // 1 takes "track" and "it"; 2 and 12 take "tracks" and "them", with the count in digits.
    const Case cases[] = {
        {1,
         "You have 1 track marked to keep that haven't been saved to your library.\n\nDo you "
         "want to save it before quitting?"},
        {2,
         "You have 2 tracks marked to keep that haven't been saved to your library.\n\nDo you "
         "want to save them before quitting?"},
        {12,
         "You have 12 tracks marked to keep that haven't been saved to your library.\n\nDo "
         "you want to save them before quitting?"},
    };
    for (const Case& c : cases) {
        auto a = shell::app::quitAlert(c.n);
        EXPECT_EQ(a.message, "Save Tracks Before Quitting?");
        EXPECT_EQ(a.informative, c.informative);
        // The order of the buttons is checked too. The extra parentheses keep the macro from
        // splitting the braced list at its commas.
        EXPECT_EQ(a.buttons, (QStringList{"Save & Quit", "Quit Without Saving", "Cancel"}));
    }
}

TEST(WindowClamp, MovesAndShrinksIntoTheVisibleFrame) {
    struct Case {
        QRect frame, visible, expected;
    };
    const QRect v(0, 25, 1440, 875);
    // First case: 1000 + 800 passes the right edge at 1440, so x becomes 1440 - 800 = 640, and y
    // stays since 100 + 600 is within 900. Last case: the height shrinks from 900 to 800 and y is
    // worked out from the new height, 800 - 800 = 0; the old height would put the top at -100.
    const Case cases[] = {
        {QRect(1000, 100, 800, 600), v, QRect(640, 100, 800, 600)},
        {QRect(-50, -20, 2000, 1000), v, QRect(0, 25, 1440, 875)},
        {QRect(100, 100, 400, 300), v, QRect(100, 100, 400, 300)},
        {QRect(0, 0, 1200, 900), QRect(0, 0, 1280, 800), QRect(0, 0, 1200, 800)},
        {QRect(300, 500, 1200, 900), QRect(0, 0, 1280, 800), QRect(80, 0, 1200, 800)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::core::WindowManager::clamped(c.frame, c.visible), c.expected) << c.frame.x();
}

TEST(WindowFirstSize, TheWantedSizeBoundedByTheScreensFreeArea) {
    struct Case {
        QSize wanted;
        QRect available;
        QSize expected;
    };
    // Only the area's size bounds the result, not its origin: in the panel case 900 becomes 873,
    // with the 27 above not taken off again. An empty QRect has width and height 0, so bounding by
    // it would give a window of no size.
    const Case cases[] = {
        // The studio's row wants 1839: a laptop gives what it has, a wide screen all of it.
        {QSize(1839, 900), QRect(0, 0, 1280, 800), QSize(1280, 800)},
        {QSize(1839, 900), QRect(0, 0, 1366, 768), QSize(1366, 768)},
        {QSize(1839, 900), QRect(0, 0, 1920, 1080), QSize(1839, 900)},
        // A panel takes part of the screen; each direction is bounded on its own.
        {QSize(1200, 900), QRect(0, 27, 1440, 873), QSize(1200, 873)},
        // No screen area known: the wanted size stands.
        {QSize(1200, 900), QRect(), QSize(1200, 900)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::core::WindowManager::firstSize(c.wanted, c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST(PlayPauseRouting, TheTabsHookFirstThenTheLibraryPlayer) {
    struct Case {
        const char* name;
        int tab;
        std::optional<bool> stems, daw;  // none: no hook installed
        bool loaded, playing;
        const char* handled;  // "stems", "daw", "player" or "none"
        bool playingAfter;
    };
    // In the second case the stems hook says no while a studio hook that would say yes is
    // installed; the press must still go to the player, which turns from paused to playing.
    const Case cases[] = {
        {"stems hook takes it", 4, true, true, true, false, "stems", false},
        {"stems hook declines: the player, not the studio", 4, false, true, true, false, "player",
         true},
        {"studio hook on the studio tab", 5, true, true, true, true, "daw", true},
        {"studio hook declines", 5, std::nullopt, false, true, true, "player", false},
        {"studio hook never asked on another tab", 2, std::nullopt, true, true, false, "player",
         true},
        {"nothing loaded: nothing happens", 0, std::nullopt, std::nullopt, false, false, "none",
         false},
    };
    QTemporaryDir dir;
    const QUrl file = soxFile(dir, "b.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handoff::StudioCoordinator coordinator({});
        coordinator.setSelectedTab(c.tab);
        std::string asked;
        // This tests whether a hook is installed, not what it answers: an optional holding false
        // still installs one, which then declines.
        if (c.stems)
            coordinator.stemTransportToggle = [&, v = *c.stems] {
                asked += "stems ";
                return v;
            };
        if (c.daw)
            coordinator.dawTransportToggle = [&, v = *c.daw] {
                asked += "daw ";
                return v;
            };
        player::AudioPlayer player(std::make_unique<foundation::SilentAudioOutput>());
        if (c.loaded) player.load(file);
        if (c.playing) player.play();
        bool took = shell::app::routePlayPause(coordinator, &player);
        std::string h = c.handled;
        // The result is true whoever took the press, the player included; it is false only when
        // nothing did.
        EXPECT_EQ(took, h != "none");
        // The whole trace is compared, so a hook asked twice would leave "stems stems " and fail.
        if (h == "stems") EXPECT_EQ(asked, "stems ");
        if (h == "daw") EXPECT_EQ(asked, "daw ");
        // These two hold for every case, whoever handled the press: a hook is not even called
        // while another tab is selected.
        if (c.tab != 4) EXPECT_EQ(asked.find("stems"), std::string::npos);
        if (c.tab != 5) EXPECT_EQ(asked.find("daw"), std::string::npos);
        // A press taken by a hook must leave the player as it was, so the studio case starts and
        // ends playing.
        EXPECT_EQ(player.isPlaying(), c.playingAfter);
    }
}

// The digit is the place in the tab order, not the tag plus one: tag 5 comes third and gets "3",
// tag 2 comes fifth and gets "5". Tags outside 0 to 5 get no key.
TEST(Sections, ShortcutDigitsFollowTheTabOrder) {
    struct Case {
        int tag;
        std::optional<QString> key;
    };
    for (Case c : {Case{0, "1"}, Case{1, "2"}, Case{5, "3"}, Case{4, "4"}, Case{2, "5"},
                   Case{3, "6"}, Case{6, std::nullopt}, Case{-1, std::nullopt}})
        EXPECT_EQ(studio::sectionShortcutKey(c.tag), c.key) << c.tag;
}

TEST(SearchAllStudioCommands, BeforeTheStudioWasShownOnlySwitchesTab) {
    handoff::StudioCoordinator coordinator({});
    // The bridge is shared by the whole process, so any provider set earlier is cleared to stand
    // for a studio not yet shown.
    studio::StudioMenuBridge::shared().setProvider({});
    // False says that no search was opened, yet the tab must have changed all the same.
    EXPECT_FALSE(shell::app::searchAllStudioCommands(coordinator));
    EXPECT_EQ(coordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
}

TEST(LibraryMissingAlert, NamesTheStoredPathOrAnExternalLocation) {
    EXPECT_EQ(shell::app::ShellCommands::libraryPathMissingMessage(QString("/Volumes/Music")),
              "Your library is configured to use:\n\n/Volumes/Music\n\nbut that path doesn't "
              "exist. The drive may be disconnected.\n\nNew tracks will be saved to the default "
              "location until this is resolved.");
    // Without a stored path the general words take its place; the line breaks in the match pin
    // them to that spot in the sentence.
    EXPECT_TRUE(shell::app::ShellCommands::libraryPathMissingMessage(std::nullopt)
                    .contains("use:\n\nan external location\n\nbut"));
}

// A widget takes a lone "&" as the mark of a shortcut letter: what a person reads (and what
// a screen reader is given) must be the label as written.
TEST(WidgetLabel, AButtonOrMenuItemShowsItsAmpersands) {
    // Qt draws "&&" as a single "&", so a label that itself holds "&&" needs four in the widget
    // text to be read as two.
    const QString cases[] = {"Save & Quit", "Simon && Garfunkel", "Rock & Roll & Blues", "Cancel",
                             "&"};
    for (const QString& label : cases) {
        QPushButton button(shell::app::widgetLabel(label));
        // Qt keeps and frees this interface itself; it must not be deleted here.
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(acc, nullptr);
        EXPECT_EQ(acc->text(QAccessible::Name), label);
        // No letter of the label may turn into an Alt shortcut.
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty()) << label.toStdString();
        QMenu menu;
        QAction* action = menu.addAction(shell::app::widgetLabel(label));
        // With no icon text set, Qt derives it from the action's text with the shortcut marks
        // removed, which gives the label as a person reads it.
        EXPECT_EQ(action->iconText(), label) << label.toStdString();
    }
}
