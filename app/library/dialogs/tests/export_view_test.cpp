// The library export dialog: its presenter as tables over the library's
// track records (estimates, formats, the request, the folder seam, the
// exporting state), and the sheet offscreen in QML, every Qt warning a
// failure, driven by mouse and keys.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "export_view_rig.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/theme/control_accessible.hpp"

namespace velkor::library::dialogs {
namespace {

// Titles carry the index, so durations {5, 6} give "Song 0" and "Song 1". The rig draws a new id
// for every track, so a test that compares tracks must keep the vector it handed over instead of
// building a second one.
std::vector<Track> exportTracksOf(const std::vector<double>& durations) {
    std::vector<Track> ts;
    for (std::size_t i = 0; i < durations.size(); ++i)
        ts.push_back(export_view_rig::track("Song " + std::to_string(i), durations[i]));
    return ts;
}

// A home folder of its own and a chosen folder beside it.
struct ExportFolders {
    // root must stay the first member: home and chosen are built from its path in declaration
    // order. The temporary directory is removed with this struct, so it has to live as long as a
    // test still looks at the folders.
    QTemporaryDir root;
    QString home = root.path() + "/home";
    QString chosen = root.path() + "/chosen";
    ExportFolders() {
        QDir().mkpath(home);
        QDir().mkpath(chosen);
    }
};

TEST(ExportFormatValues, RawValuesAreExactAndInPickerOrder) {
    const auto all = exporting::allCases();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], ExportFormat::wav);
    EXPECT_EQ(all[1], ExportFormat::flac);
    EXPECT_EQ(all[2], ExportFormat::m4a);
    // The lookup is exact: another case ("wav", "M4a"), a trailing space or an empty string gives
    // nullopt and not a nearest match. Known names are also turned back into text, which checks
    // both directions against the same row.
    const struct {
        const char* raw;
        std::optional<ExportFormat> format;
    } cases[] = {{"WAV", ExportFormat::wav}, {"FLAC", ExportFormat::flac},
                 {"M4A", ExportFormat::m4a}, {"wav", std::nullopt},
                 {"M4a", std::nullopt},      {"FLAC ", std::nullopt},
                 {"", std::nullopt},         {"AAC", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(exporting::fromRawValue(c.raw), c.format) << c.raw;
        if (c.format) EXPECT_EQ(rawValue(*c.format), c.raw);
    }
    EXPECT_EQ(ExportViewPresenter::formatNames(), (QStringList{"WAV", "FLAC", "M4A"}));
}

TEST(ExportViewPresenter, EstimatesFollowFormatBitrateAndTheOneSecondFloor) {
    // The durations are summed before the one second floor applies: two tracks of 0.25 s make 0.5
    // s, count as 1 s and give the same 0.2 MB as no tracks at all. For M4A the bitrate sets the
    // size: 192 kbps over 200 s is 38400 kilobits or 4800 kilobytes, and 4800 / 1024 = 4.69 shows
    // as 4.7. One second at 256 kbps is about 0.03 MB, hence the row with 0.0.
    const struct {
        std::vector<double> durations;
        ExportFormat format;
        int bitrate;
        const char* estimate;
    } cases[] = {
        {{}, ExportFormat::wav, 256, "Estimated Size: 0.2 MB"},
        {{}, ExportFormat::flac, 256, "Estimated Size: 0.1 MB"},
        {{}, ExportFormat::m4a, 256, "Estimated Size: 0.0 MB"},
        {{0.25, 0.25}, ExportFormat::wav, 256, "Estimated Size: 0.2 MB"},
        {{0.25, 0.25}, ExportFormat::flac, 256, "Estimated Size: 0.1 MB"},
        {{60, 60, 60}, ExportFormat::wav, 256, "Estimated Size: 31.0 MB"},
        {{60, 60, 60}, ExportFormat::flac, 256, "Estimated Size: 19.8 MB"},
        {{200}, ExportFormat::m4a, 192, "Estimated Size: 4.7 MB"},
        // The bitrate counts only for M4A.
        {{200}, ExportFormat::wav, 128, "Estimated Size: 34.4 MB"},
    };
    ExportFolders folders;
    for (const auto& c : cases) {
        ExportViewPresenter p(exportTracksOf(c.durations), folders.home);
        p.setFormat(c.format);
        p.setBitrateValue(c.bitrate);
        EXPECT_EQ(p.estimateText(), c.estimate) << c.durations.size() << " " << rawValue(c.format);
    }
    // Half a second in all estimates as one second.
    ExportViewPresenter half(exportTracksOf({0.2, 0.3}), folders.home);
    // The raw numbers are compared here because the text has one decimal, which would hide a small
    // difference. The 1.5 s case then shows that the floor lifts short totals without cutting
    // longer ones down to whole seconds.
    ExportViewPresenter one(exportTracksOf({1.0}), folders.home);
    EXPECT_DOUBLE_EQ(half.estimatedFileSizeMB(), one.estimatedFileSizeMB());
    EXPECT_GT(ExportViewPresenter(exportTracksOf({1.5}), folders.home).estimatedFileSizeMB(),
              one.estimatedFileSizeMB());
}

TEST(ExportViewPresenter, ANewDialogStartsWithWavAt256AndTheHomeFolderItself) {
    ExportFolders folders;
    ExportViewPresenter p(exportTracksOf({60, 60}), folders.home);
    EXPECT_EQ(p.format(), ExportFormat::wav);
    EXPECT_EQ(p.bitrateKbps(), 256);
    EXPECT_EQ(p.destinationFolder(), folders.home);
    EXPECT_EQ(p.destinationText(), QDir::toNativeSeparators(folders.home));
    EXPECT_TRUE(p.hasDestination());
    EXPECT_FALSE(p.isExporting());
    EXPECT_EQ(p.headerText(), "2 track(s) selected");
    EXPECT_FALSE(p.qualityShown());
    EXPECT_EQ(p.previewFormatText(), "Format: WAV");
    // The dialog makes no folder of its own.
    EXPECT_TRUE(QDir(folders.home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Without an injected one, the desktop's home folder.
    ExportViewPresenter plain;
    // The default presenter must fall back to the real home folder, so this part only reads from
    // it and writes nothing there.
    EXPECT_EQ(plain.destinationFolder(),
              QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    EXPECT_EQ(plain.headerText(), "0 track(s) selected");
    EXPECT_FALSE(plain.exportEnabled());
}

TEST(ExportViewPresenter, LeavingM4aDropsQualityAndBitrateAndReturningShowsTheEarlierOne) {
    ExportFolders folders;
    ExportViewPresenter p(exportTracksOf({30}), folders.home);
    p.setFormat(ExportFormat::m4a);
    EXPECT_TRUE(p.qualityShown());
    p.setBitrateValue(200.9);  // truncated when stored
    EXPECT_EQ(p.bitrateKbps(), 200);
    EXPECT_EQ(p.qualityText(), "200 kbps");
    EXPECT_EQ(p.qualityDescription(), "200 kilobits per second");
    EXPECT_EQ(p.previewQualityText(), "Quality: 200 kbps");
    EXPECT_EQ(p.request().bitrateKbps, 200);

    // The same presenter goes through both rounds, so the 200 kbps has to survive two departures
    // from M4A. While another format is chosen the stored number stays, but the request leaves the
    // bitrate out.
    for (ExportFormat other : {ExportFormat::wav, ExportFormat::flac}) {
        p.setFormat(other);
        EXPECT_FALSE(p.qualityShown());
        EXPECT_EQ(p.request().bitrateKbps, std::nullopt);
        EXPECT_EQ(p.request().format, other);
        EXPECT_EQ(p.previewFormatText(), "Format: " + QString(rawValue(other).data()));
        p.setFormat(ExportFormat::m4a);
        EXPECT_TRUE(p.qualityShown());
        EXPECT_EQ(p.bitrateKbps(), 200);
        EXPECT_EQ(p.request().bitrateKbps, 200);
    }
}

TEST(ExportViewPresenter, ABitrateBelow128BecomesTheFloorOnEnteringM4a) {
    ExportFolders folders;
    // Storing and flooring are separate steps. setBitrateValue() cuts off the fraction and keeps
    // even values below the floor while the format is WAV: 127.99 is stored as 127, and -5.0 as
    // -5. Choosing M4A then raises anything under 128 to 128.
    const struct {
        double set;
        int stored;
        int inM4a;
    } cases[] = {{100.0, 100, 128}, {127.99, 127, 128}, {128.0, 128, 128},
                 {-5.0, -5, 128},   {190.7, 190, 190},  {256.0, 256, 256}};
    for (const auto& c : cases) {
        ExportViewPresenter p(exportTracksOf({10}), folders.home);
        p.setBitrateValue(c.set);
        EXPECT_EQ(p.bitrateKbps(), c.stored) << c.set;
        // The spy is made after the value is stored, so it counts what the format change alone
        // does: 100 to 128 gives one notice, while 190 is already above the floor and gives none.
        QSignalSpy bitrate(&p, &ExportViewPresenter::bitrateChanged);
        p.setFormat(ExportFormat::m4a);
        EXPECT_EQ(p.bitrateKbps(), c.inM4a) << c.set;
        EXPECT_EQ(bitrate.count(), c.stored == c.inM4a ? 0 : 1) << c.set;
        EXPECT_EQ(p.request().bitrateKbps, c.inM4a);
    }
    // Not a number: nothing changes.
    ExportViewPresenter p(exportTracksOf({10}), folders.home);
    // NaN and infinity have no int value, and converting them would be undefined behaviour in C++,
    // so the setter has to turn them away before it truncates. The default of 256 stays.
    p.setBitrateValue(std::nan(""));
    p.setBitrateValue(INFINITY);
    EXPECT_EQ(p.bitrateKbps(), 256);
}

TEST(ExportViewPresenter, TheRequestCarriesTheTracksInOrderTheFormatAndTheDestination) {
    ExportFolders folders;
    std::vector<Track> ts = exportTracksOf({12.5, 3, 240});
    // Fields beyond those the rig fills are set on two tracks, an empty album among them, so that
    // the comparison below covers more than titles and durations.
    ts[1].artist = "Nova";
    ts[2].album = "";
    const struct {
        ExportFormat format;
        std::optional<int> bitrate;
    } cases[] = {{ExportFormat::wav, std::nullopt},
                 {ExportFormat::flac, std::nullopt},
                 {ExportFormat::m4a, 256}};
    for (const auto& c : cases) {
        ExportViewPresenter p(ts, folders.home);
        p.setFormat(c.format);
        QSignalSpy requests(&p, &ExportViewPresenter::exportRequested);
        p.exportTracks();
        ASSERT_EQ(requests.count(), 1);
        // The signal's argument is read back from the spy, so this checks what a receiver gets and
        // not what request() would answer afterwards. The M4A row expects 256 because no bitrate
        // was set and the default applies.
        const auto r = requests.at(0).at(0).value<ExportRequest>();
        EXPECT_EQ(r.tracks, ts);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.bitrateKbps, c.bitrate);
        EXPECT_EQ(r.destination, folders.home);
        EXPECT_EQ(r.trackCount(), 3);
    }
}

TEST(ExportViewPresenter, ExportingDisablesEverythingButThePickersAndSendsOneRequest) {
    ExportFolders folders;
    ExportViewPresenter p(exportTracksOf({60}), folders.home);
    p.setFormat(ExportFormat::m4a);
    p.setBitrateValue(160);
    // The spies are made after the format and bitrate are set, so their counts start with the
    // export itself. Nobody answers the request in this test, which is why the presenter stays in
    // its exporting state to the end.
    QSignalSpy requests(&p, &ExportViewPresenter::exportRequested);
    QSignalSpy dismiss(&p, &ExportViewPresenter::dismissRequested);
    QSignalSpy enabled(&p, &ExportViewPresenter::enabledChanged);
    QSignalSpy exporting(&p, &ExportViewPresenter::exportingChanged);
    ASSERT_TRUE(p.exportEnabled());
    p.exportTracks();
    EXPECT_TRUE(p.isExporting());
    EXPECT_FALSE(p.exportEnabled());
    EXPECT_FALSE(p.cancelEnabled());
    EXPECT_FALSE(p.chooseEnabled());
    EXPECT_EQ(exporting.count(), 1);
    // Three flags switch off, yet a single enabledChanged covers them: the notice goes out per
    // change of state and not per button.
    EXPECT_EQ(enabled.count(), 1);
    // A second press, Cancel and Choose... do nothing now.
    p.exportTracks();
    p.cancel();
    // The calls go straight to the presenter, past any disabled button, so the presenter itself
    // has to refuse them. The chooser's asking() shows that no question was opened.
    p.chooseFolder();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(dismiss.count(), 0);
    EXPECT_FALSE(p.folderChooser()->asking());
    // The pickers stay editable; the request handed over is unchanged.
    p.setFormat(ExportFormat::flac);
    p.setBitrateValue(200);
    EXPECT_EQ(p.format(), ExportFormat::flac);
    // The request was handed over by value, so it keeps M4A at 160 although the presenter now
    // holds FLAC and 200. An export under way cannot be altered through the pickers.
    const auto sent = requests.at(0).at(0).value<ExportRequest>();
    EXPECT_EQ(sent.format, ExportFormat::m4a);
    EXPECT_EQ(sent.bitrateKbps, 160);
    EXPECT_TRUE(p.isExporting());
    EXPECT_EQ(requests.count(), 1);
}

TEST(ExportViewPresenter, NoTracksKeepsExportDisabledAndCancelDismisses) {
    ExportFolders folders;
    ExportViewPresenter p({}, folders.home);
    QSignalSpy requests(&p, &ExportViewPresenter::exportRequested);
    QSignalSpy dismiss(&p, &ExportViewPresenter::dismissRequested);
    EXPECT_FALSE(p.exportEnabled());
    EXPECT_TRUE(p.cancelEnabled());
    // An empty track list is refused inside exportTracks() too, without entering the exporting
    // state; otherwise the Cancel below would be blocked.
    p.exportTracks();
    EXPECT_EQ(requests.count(), 0);
    EXPECT_FALSE(p.isExporting());
    p.cancel();
    EXPECT_EQ(dismiss.count(), 1);
    EXPECT_EQ(requests.count(), 0);
    // Tracks handed in later enable it.
    QSignalSpy enabled(&p, &ExportViewPresenter::enabledChanged);
    p.setTracks(exportTracksOf({5}));
    EXPECT_TRUE(p.exportEnabled());
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(p.headerText(), "1 track(s) selected");
}

TEST(ExportViewPresenter, TheFolderSeamSetsTheDestinationOnlyOnAChoice) {
    ExportFolders folders;
    enum class Answer { chosen, cancelled, failed, missingFolder, remoteUrl, emptyList };
    // moved tells whether destinationChanged goes out once or not at all, and hasDestination
    // whether a folder is set afterwards. Accepting an empty list differs from cancelling: it
    // clears the destination, while a cancel, a failure, a folder that does not exist or a URL
    // that is not local leaves the home folder in place.
    const struct {
        Answer answer;
        bool moved;
        bool hasDestination;
    } cases[] = {{Answer::chosen, true, true},     {Answer::cancelled, false, true},
                 {Answer::failed, false, true},    {Answer::missingFolder, false, true},
                 {Answer::remoteUrl, false, true}, {Answer::emptyList, true, false}};
    for (const auto& c : cases) {
        ExportViewPresenter p(exportTracksOf({1}), folders.home);
        QSignalSpy moved(&p, &ExportViewPresenter::destinationChanged);
        foundation::FolderChooser* chooser = p.folderChooser();
        p.chooseFolder();
        ASSERT_TRUE(chooser->asking());
        // The question opens at the current destination, which is still the home folder because
        // each row has a new presenter.
        EXPECT_EQ(chooser->startFolder(), QUrl::fromLocalFile(folders.home));
        // One question at a time.
        EXPECT_FALSE(chooser->ask("again", {}, [](const foundation::FolderChoice&) {}));
        switch (c.answer) {
            case Answer::chosen:
                chooser->accept({QUrl::fromLocalFile(folders.chosen)});
                break;
            case Answer::cancelled:
                chooser->cancel();
                break;
            case Answer::failed:
                chooser->fail("the portal went away");
                break;
            case Answer::missingFolder:
                chooser->accept({QUrl::fromLocalFile(folders.root.path() + "/gone")});
                break;
            case Answer::remoteUrl:
                chooser->accept({QUrl("https://example.org/music")});
                break;
            case Answer::emptyList:
                chooser->accept({});
                break;
        }
        EXPECT_FALSE(chooser->asking());
        // The enum has no text form of its own, so a failure prints the row's number, counted from
        // 0 for chosen.
        EXPECT_EQ(moved.count(), c.moved ? 1 : 0) << int(c.answer);
        EXPECT_EQ(p.hasDestination(), c.hasDestination) << int(c.answer);
        if (c.answer == Answer::chosen) {
            EXPECT_EQ(p.destinationText(), QDir::toNativeSeparators(folders.chosen));
            EXPECT_EQ(p.request().destination, folders.chosen);
        } else if (c.answer == Answer::emptyList) {
            EXPECT_EQ(p.destinationText(), "Choose a destination folder");
            EXPECT_EQ(p.request().destination, std::nullopt);
        } else {
            EXPECT_EQ(p.destinationText(), QDir::toNativeSeparators(folders.home));
            EXPECT_EQ(p.request().destination, folders.home);
        }
        // A late second answer is no answer.
        chooser->accept({QUrl::fromLocalFile(folders.root.path())});
        // The late answer names the root folder, which exists and would be a valid destination. An
        // unchanged count therefore shows that it was dropped because no question was open, and
        // not because the folder was unsuitable.
        EXPECT_EQ(moved.count(), c.moved ? 1 : 0);
    }
}

TEST(ExportViewPresenter, NoticesGoOutOnlyOnARealChange) {
    ExportFolders folders;
    ExportViewPresenter p(exportTracksOf({60}), folders.home);
    QSignalSpy format(&p, &ExportViewPresenter::formatChanged);
    QSignalSpy bitrate(&p, &ExportViewPresenter::bitrateChanged);
    QSignalSpy estimate(&p, &ExportViewPresenter::estimateChanged);
    // None of these four calls changes anything: WAV is already chosen, 7 and -1 lie outside the
    // three formats, and 256.4 truncates to the 256 already stored. The setter has to compare
    // after truncating, or the last one would send a notice.
    p.setFormat(ExportFormat::wav);
    p.setFormatIndex(7);
    p.setFormatIndex(-1);
    p.setBitrateValue(256.4);
    EXPECT_EQ(format.count(), 0);
    EXPECT_EQ(bitrate.count(), 0);
    EXPECT_EQ(estimate.count(), 0);
    // The bitrate moves no WAV estimate.
    p.setBitrateValue(200);
    EXPECT_EQ(bitrate.count(), 1);
    EXPECT_EQ(estimate.count(), 0);
    // Index 2 is M4A in picker order. The stored 200 is above the floor, so the change of format
    // moves the estimate and leaves the bitrate alone.
    p.setFormatIndex(2);
    EXPECT_EQ(format.count(), 1);
    EXPECT_EQ(estimate.count(), 1);
}

// The sheet offscreen.
void export_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // Qt's offscreen platform prints this message about windows in general; it says nothing about
    // the sheet, so it must not fail a test.
    if (text.contains("propagateSizeHints")) return;
    // ADD_FAILURE marks the running test as failed without stopping it, so one run can report
    // several warnings. It must be called while a test is running, which is why the fixture
    // installs the trap in SetUp and takes it out in TearDown.
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Opens the sheet in an offscreen window with the warning trap in place, and finds its items by
// object name. A test calls make() for the presenter, then show(), and after that may use the
// lookups, which need the window.
class ExportViewQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(export_warning_trap); }
    void TearDown() override {
        // The order matters: the window goes first, while the presenter and engine it uses are
        // still alive, then objects waiting for deleteLater() are deleted, since no event loop
        // will run for them. The old handler comes back last, so warnings during teardown count as
        // failures too.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // A failed ASSERT returns from this function and not from the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; without that they would go on with a null window or sheet.
    void show(ExportViewPresenter* p) {
        QString error;
        window = export_view_rig::sheetWindow(engine, p, "width: 1280; height: 800", &error);
        ASSERT_TRUE(window) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        sheet = window->property("sheet").value<QObject*>();
        ASSERT_TRUE(sheet);
        // Waits until the sheet is fully open, since during an enter transition its items may
        // still be moving and a click could miss.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000));
    }
    // Found by name in the visual tree too: a repeater's buttons have no
    // QObject parent to find them by.
    QQuickItem* item(const char* name) {
        if (auto* it = window->findChild<QQuickItem*>(name)) return it;
        // std::function gives the lambda a name it can call itself by. The walk goes depth first
        // and returns the first match, so object names should be unique within the window.
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == QLatin1String(name)) return at;
            for (QQuickItem* c : at->childItems())
                if (QQuickItem* hit = walk(c)) return hit;
            return nullptr;
        };
        return walk(window->contentItem());
    }
    QString text(const char* name) {
        QQuickItem* it = item(name);
        EXPECT_TRUE(it) << name;
        // A missing item is recorded as a failure and read as empty text, so the test goes on and
        // does not crash on a null pointer.
        return it ? it->property("text").toString() : QString();
    }
    bool shown(const char* name) {
        QQuickItem* it = item(name);
        // An item that does not exist counts as not shown, so this holds whether the QML hides a
        // section or does not create it. isVisible() also takes the parents into account, so a
        // label in a hidden section is not shown either.
        return it && it->isVisible();
    }
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name;
        foundation_testing::click_where_shown(window.get(), target);
    }

    // Owned here, so it outlives the window (TearDown closes it first).
    ExportViewPresenter& make(std::vector<Track> tracks, const QString& home) {
        presenter = std::make_unique<ExportViewPresenter>(std::move(tracks), home);
        return *presenter;
    }

    // Members are destroyed in reverse order, so the presenter outlives the engine and the engine
    // outlives the window. Keep this order if members are added. sheet is a plain pointer to an
    // object that belongs to the window and is valid as long as the window is.
    std::unique_ptr<ExportViewPresenter> presenter;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject* sheet = nullptr;
    QtMessageHandler previous = nullptr;
};

TEST_F(ExportViewQml, TheSheetShowsThePresentersTextsAndFollowsTheFormatPicker) {
    // The controls' node the application installs before its first window
    // (Qt's own reads any checkable button as a check box).
    theme::ControlAccessibility::install();
    ExportFolders folders;
    ExportViewPresenter& p = make(exportTracksOf({60, 60, 60}), folders.home);
    ASSERT_NO_FATAL_FAILURE(show(&p));
    EXPECT_EQ(text("exportTitle"), "Export Audio");
    EXPECT_EQ(text("exportTrackCount"), "3 track(s) selected");
    EXPECT_EQ(text("destinationPath"), QDir::toNativeSeparators(folders.home));
    EXPECT_EQ(item("destinationPath")->property("elide").toInt(), int(Qt::ElideMiddle));
    EXPECT_EQ(text("previewFormat"), "Format: WAV");
    EXPECT_EQ(text("previewEstimate"), "Estimated Size: 31.0 MB");
    EXPECT_FALSE(shown("qualitySection"));
    EXPECT_FALSE(shown("previewQuality"));
    EXPECT_FALSE(shown("preparingRow"));
    EXPECT_EQ(item("formatPicker")->property("width").toInt() > 0, true);
    EXPECT_TRUE(item("formatWAV")->property("checked").toBool());
    // The window is 1280 by 800, so these numbers show that the sheet keeps its own size and does
    // not stretch with the window.
    const QSizeF size(sheet->property("width").toReal(), sheet->property("height").toReal());
    EXPECT_EQ(size, QSizeF(520, 520));

    click("formatM4A");
    EXPECT_EQ(p.format(), ExportFormat::m4a);
    EXPECT_TRUE(item("formatM4A")->property("checked").toBool());
    EXPECT_FALSE(item("formatWAV")->property("checked").toBool());
    EXPECT_TRUE(shown("qualitySection"));
    EXPECT_TRUE(shown("previewQuality"));
    EXPECT_EQ(text("previewQuality"), "Quality: 256 kbps");
    EXPECT_EQ(text("bitrateCaption"), "256 kbps");
    QQuickItem* slider = item("bitrateSlider");
    // The slider's lower end is the same 128 the presenter uses as its floor for M4A, so a bitrate
    // raised on entering M4A has a place on the slider.
    EXPECT_EQ(slider->property("from").toReal(), 128);
    EXPECT_EQ(slider->property("to").toReal(), 256);
    EXPECT_EQ(slider->property("stepSize").toReal(), 1);
    // The slider's value reaches the presenter truncated, and back.
    QMetaObject::invokeMethod(sheet, [&] {
        // A Qt Quick Controls slider sends moved() when a user drags it and not when code sets its
        // value, so the test sends the signal by hand. 170.6 must arrive as 170.
        slider->setProperty("value", 170.6);
        QMetaObject::invokeMethod(slider, "moved");
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(p.bitrateKbps(), 170);
    EXPECT_EQ(text("previewQuality"), "Quality: 170 kbps");
    click("formatFLAC");
    EXPECT_FALSE(shown("qualitySection"));
    EXPECT_EQ(text("previewEstimate"), "Estimated Size: 19.8 MB");
    // A screen reader hears one choice of three: radio buttons, the chosen one checked.
    for (const char* name : {"formatWAV", "formatM4A", "formatFLAC"}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(name));
        ASSERT_NE(a, nullptr) << name;
        // A plain checkable button would be announced as a check box, which suggests that several
        // formats can be chosen together. FLAC was clicked last, so it alone may report itself as
        // checked.
        EXPECT_EQ(a->role(), QAccessible::RadioButton) << name;
        EXPECT_EQ(a->state().checked, QString(name) == "formatFLAC") << name;
    }
}

TEST_F(ExportViewQml, ChooseShowsTheChosenFolderAndACancelKeepsIt) {
    ExportFolders folders;
    ExportViewPresenter& p = make(exportTracksOf({5}), folders.home);
    ASSERT_NO_FATAL_FAILURE(show(&p));
    click("chooseButton");
    // The test answers the chooser itself in place of a desktop folder dialog. The assertion comes
    // first because an answer without an open question is ignored, and the texts below would then
    // fail for a less obvious reason.
    ASSERT_TRUE(p.folderChooser()->asking());
    p.folderChooser()->accept({QUrl::fromLocalFile(folders.chosen)});
    EXPECT_EQ(text("destinationPath"), QDir::toNativeSeparators(folders.chosen));
    click("chooseButton");
    ASSERT_TRUE(p.folderChooser()->asking());
    p.folderChooser()->cancel();
    EXPECT_EQ(text("destinationPath"), QDir::toNativeSeparators(folders.chosen));
    click("chooseButton");
    p.folderChooser()->accept({});
    EXPECT_EQ(text("destinationPath"), "Choose a destination folder");
}

TEST_F(ExportViewQml, ReturnExportsOnceAndEscapeClosesOnlyWhileReady) {
    ExportFolders folders;
    ExportViewPresenter& p = make(exportTracksOf({5, 6}), folders.home);
    // The spy is connected before the sheet opens, so a request sent while it is being shown would
    // be counted as well.
    QSignalSpy requests(&p, &ExportViewPresenter::exportRequested);
    ASSERT_NO_FATAL_FAILURE(show(&p));
    // The key goes to the window with no click beforehand, so the sheet has to take the focus and
    // handle Return by itself on opening.
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_TRUE(shown("preparingRow"));
    EXPECT_EQ(text("preparingLabel"), "Preparing export...");
    EXPECT_FALSE(item("exportButton")->isEnabled());
    EXPECT_FALSE(item("cancelButton")->isEnabled());
    EXPECT_FALSE(item("chooseButton")->isEnabled());
    EXPECT_TRUE(item("formatFLAC")->isEnabled());
    // Return, a click on the disabled button and Escape are three separate ways in, and each must
    // do nothing during an export. The count stays at one, and the sheet stays open.
    QTest::keyClick(window.get(), Qt::Key_Return);
    click("exportButton");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(requests.count(), 1);
    // The dialog never closes itself after Export: the presenting side does.
    EXPECT_TRUE(sheet->property("opened").toBool());
    // The test now plays the presenting side and closes the sheet. It waits for visible and not
    // for opened, because opened turns false as soon as an exit transition starts, while visible
    // stays true until that has finished.
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 30000));
}

TEST_F(ExportViewQml, ReturnWithNoTracksDoesNothingAndEscapeCancels) {
    ExportFolders folders;
    ExportViewPresenter& p = make({}, folders.home);
    QSignalSpy requests(&p, &ExportViewPresenter::exportRequested);
    QSignalSpy dismiss(&p, &ExportViewPresenter::dismissRequested);
    ASSERT_NO_FATAL_FAILURE(show(&p));
    EXPECT_EQ(text("exportTrackCount"), "0 track(s) selected");
    EXPECT_FALSE(item("exportButton")->isEnabled());
    // Both the key and the button are tried, since a shortcut could reach the presenter without
    // passing the disabled button. The hidden preparing row shows that the exporting state was not
    // entered either.
    QTest::keyClick(window.get(), Qt::Key_Return);
    click("exportButton");
    EXPECT_EQ(requests.count(), 0);
    EXPECT_FALSE(shown("preparingRow"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Escape must go through the presenter's cancel and ask for dismissal exactly once. Here
    // nothing in the test closes the sheet, so the wait below succeeds only if the sheet closes by
    // itself on Escape, unlike after an export.
    EXPECT_EQ(dismiss.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 30000));
}

}  // namespace
}  // namespace velkor::library::dialogs
