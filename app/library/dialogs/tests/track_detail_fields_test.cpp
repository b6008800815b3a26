// The detail sheet's field edits on the presenter over the real store: the
// emptied-value rule, suggestions, the tempo field under two locales,
// credits, the read-only rows, the ISRC's display and copy, and the metadata
// export (the file read back and parsed; a read-only folder for the failure).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <sys/stat.h>

#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "track_detail_rig.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"

namespace velkor::library::dialogs {
namespace {

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
struct TrackDetailFields : track_detail_rig::DetailOverLibrary {};

TEST_F(TrackDetailFields, AnEmptiedOptionalTextIsAbsentAndASpaceStaysASpace) {
    using Field = std::optional<std::string> Track::*;
    struct Case {
        const char* what;
        // Setter and field are held as member pointers, so one loop checks the same rule for all
        // five texts.
        void (TrackDetailPresenter::*set)(const QString&);
        Field field;
    };
    const std::vector<Case> table{
        {"artist", &TrackDetailPresenter::setArtistText, &Track::artist},
        {"album", &TrackDetailPresenter::setAlbumText, &Track::album},
        {"genre", &TrackDetailPresenter::setGenreText, &Track::genre},
        {"key", &TrackDetailPresenter::setKeyText, &Track::key},
        {"lyrics", &TrackDetailPresenter::setLyricsText, &Track::lyrics},
    };
    // The order matters: "" comes after "x", so the field has to be cleared and not merely left
    // unset. The space comes last and shows that nothing is trimmed before the test for emptiness.
    for (const Case& c : table) {
        (p.*c.set)("x");
        EXPECT_EQ(p.editedTrack().*c.field, "x") << c.what;
        (p.*c.set)("");
        EXPECT_EQ(p.editedTrack().*c.field, std::nullopt) << c.what;
        (p.*c.set)(" ");
        EXPECT_EQ(p.editedTrack().*c.field, " ") << c.what;
    }
    // Title and description are plain texts: emptied means empty.
    p.setTitleText("");
    EXPECT_EQ(p.editedTrack().title, "");
    p.setCaptionText("");
    EXPECT_EQ(p.editedTrack().caption, "");
    p.setRating(4);
    EXPECT_EQ(p.editedTrack().rating, 4);
}

TEST_F(TrackDetailFields, SuggestionsLeaveOutTheGroupNamesAndFollowTheArtist) {
    EXPECT_EQ(p.artistSuggestions(), (QStringList{"Echo", "Nova"}));
    EXPECT_EQ(p.albumSuggestions(), (QStringList{"Live"}));  // Nova's, without "Unsorted"
    p.setArtistText("Echo");
    EXPECT_EQ(p.albumSuggestions(), (QStringList{"Dawn"}));
    // Without an artist there is nothing to filter by, so the albums of all artists are offered.
    p.setArtistText("");
    EXPECT_EQ(p.albumSuggestions(), (QStringList{"Dawn", "Live", "Other"}));
}

// A refused text leaves the stored tempo alone, and the field falls back to showing that stored
// value in the given locale.
TEST_F(TrackDetailFields, TheTempoFieldCommitsFiniteNumbersInTheLocale) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        QString text;
        QLocale locale;
        bool committed;
        std::optional<double> stored;
        QString shown;
    };
    // The rows build on each other. "-12,5" with the German decimal comma stores -12.5, and the
    // four refused texts after it must all still find -12.5. "0" is accepted but stored as no
    // tempo, and no tempo is shown as "0" again. "inf" and "nan" are refused although number
    // parsers commonly accept them.
    const std::vector<Case> table{
        {"120.5", us, true, 120.5, "120.5"},
        {"0", us, true, std::nullopt, "0"},
        {"-12,5", de, true, -12.5, "-12,5"},
        {"abc", us, false, -12.5, "-12.5"},
        {"inf", us, false, -12.5, "-12.5"},
        {"nan", us, false, -12.5, "-12.5"},
        {"", us, false, -12.5, "-12.5"},
    };
    for (const Case& c : table) {
        EXPECT_EQ(p.commitBpmText(c.text, c.locale), c.committed) << c.text.toStdString();
        EXPECT_EQ(p.editedTrack().bpm, c.stored) << c.text.toStdString();
        EXPECT_EQ(p.bpmText(c.locale == de ? de : us), c.shown) << c.text.toStdString();
    }
}

TEST_F(TrackDetailFields, CreditsAreAddedEditedAndRemovedById) {
    p.addCollaborator();
    ASSERT_TRUE(p.editedTrack().credits);
    ASSERT_EQ(p.editedTrack().credits->size(), 1u);
    // Copied and not referenced, because adding another credit may move the vector's elements.
    const Credit first = p.editedTrack().credits->front();
    EXPECT_EQ(first.role, "producer");
    EXPECT_EQ(first.name, "");
    EXPECT_EQ(first.displayName, "");
    p.addCollaborator();
    const QUuid second = p.editedTrack().credits->back().id;
    EXPECT_NE(second, first.id);
    p.setCredit(second, QString("Kai"), std::nullopt, QString("co-creator"));
    EXPECT_EQ(p.editedTrack().credits->back().name, "Kai");
    EXPECT_EQ(p.editedTrack().credits->back().role, "co-creator");
    // A credit with an empty name stays.
    p.removeCredit(second);
    ASSERT_TRUE(p.editedTrack().credits);
    // The credit that is left has an empty name, which must not get it dropped.
    EXPECT_EQ(p.editedTrack().credits->size(), 1u);
    p.removeCredit(first.id);
    EXPECT_EQ(p.editedTrack().credits, std::nullopt);
    EXPECT_EQ(CreditsModel::roleKeys().size(), 13);
    EXPECT_EQ(CreditsModel::roleLabel("co-creator"), "Co-Creator");
    EXPECT_EQ(CreditsModel::roleLabel("producer"), "Producer");
}

TEST_F(TrackDetailFields, TheReadOnlyRowsShowTheirFallbacks) {
    using Rows = std::vector<std::pair<QString, QString>>;
    // No generation parameters means no rows at all, unlike parameters that are there but unset,
    // which give four rows of fallbacks.
    EXPECT_TRUE(p.generationSettingsRows().empty());
    Track t = track;
    t.generationParams = GenerationParams{};
    // An empty prompt is treated like a missing one and gets no row, not a row with a fallback.
    t.originalPrompt = "";
    p.setEditedTrack(t);
    EXPECT_EQ(p.generationSettingsRows(), (Rows{{"Model", "Unknown"},
                                                {"LM Model", "Unknown"},
                                                {"Guidance Scale", "—"},
                                                {"Variants", "—"}}));
    t.generationParams->model = "turbo";
    t.generationParams->guidanceScale = 7.24;
    t.generationParams->variantCount = 2;
    t.originalPrompt = "warm synths";
    p.setEditedTrack(t);
    // The guidance scale is shown with one decimal, so 7.24 reads "7.2". The prompt adds a fifth
    // row at the end, and the unset LM model keeps its fallback beside the filled rows.
    EXPECT_EQ(p.generationSettingsRows(), (Rows{{"Model", "turbo"},
                                                {"LM Model", "Unknown"},
                                                {"Guidance Scale", "7.2"},
                                                {"Variants", "2"},
                                                {"Original Prompt", "warm synths"}}));
    // Seconds are cut, not rounded: 59.9 gives 0:59, and 185.7 is 3 × 60 + 5, so 3:05. Minutes run
    // on without an hour part, as 3600 shows. NaN and 1e300 do not fit an integer number of
    // seconds and must give dashes instead of being converted.
    for (auto [seconds, text] : std::vector<std::pair<double, QString>>{
             {59.9, "0:59"}, {185.7, "3:05"}, {3600, "60:00"},
             {std::numeric_limits<double>::quiet_NaN(), "--:--"}, {1e300, "--:--"}}) {
        t.duration = seconds;
        p.setEditedTrack(t);
        EXPECT_EQ(p.fileInformationRows().at(0).second, text) << seconds;
    }
    // Taken while the duration is still 1e300: a duration that cannot be shown must not disturb
    // the other rows.
    const auto rows = p.fileInformationRows();
    EXPECT_EQ(rows.at(2), (std::pair<QString, QString>{"File", "Night Drive.wav"}));
    EXPECT_EQ(rows.at(3).second, QDir::toNativeSeparators(rig.audio() + "/Night Drive.wav"));
}

TEST_F(TrackDetailFields, TheIsrcIsShownFormattedAndCopiedAsStored) {
    struct Case {
        std::optional<std::string> stored;
        QString shown;
    };
    // A code of twelve characters is split 2-3-2-5, so USABC2400001 becomes US-ABC-24-00001. One
    // that already has its dashes is not split again, and one with eleven characters is shown as
    // stored rather than cut in the wrong places. Absent and empty look the same.
    const std::vector<Case> table{
        {"USABC2400001", "US-ABC-24-00001"},
        {"US-ABC-24-00001", "US-ABC-24-00001"},
        {"USABC240000", "USABC240000"},
        {std::nullopt, "(assigned on publish)"},
        {"", "(assigned on publish)"},
    };
    QClipboard* board = QGuiApplication::clipboard();
    for (const Case& c : table) {
        Track t = track;
        t.isrc = c.stored;
        p.setEditedTrack(t);
        EXPECT_EQ(p.isrcShown(), c.shown);
        // A known text is put on the clipboard first, so that a copy with no code can be seen to
        // leave it alone.
        board->setText("before", QClipboard::Clipboard);
        p.copyIsrc();
        const QString want =
            c.stored && !c.stored->empty() ? QString::fromStdString(*c.stored) : "before";
        // What is copied is the stored form: USABC2400001 goes out without the dashes that the
        // sheet shows.
        EXPECT_EQ(board->text(QClipboard::Clipboard), want);
    }
}

TEST_F(TrackDetailFields, TheExportWritesTheEditedCopyOrShowsTheStoresError) {
    p.setTitleText("Night Drive (edit)");
    EXPECT_EQ(p.proposedMetadataFileName(), "Night Drive (edit)_metadata.json");
    const QString file = rig.tmp.path() + "/" + p.proposedMetadataFileName();
    p.exportMetadata(file);
    EXPECT_FALSE(p.showExportError());
    // Parsed back and not compared as text, so spacing in the file is free to change.
    const QJsonDocument doc = QJsonDocument::fromJson(library_files_rig::readAll(file));
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc.object().value("title").toString(), "Night Drive (edit)");
    // Keys sorted as written.
    const QByteArray raw = library_files_rig::readAll(file);
    EXPECT_LT(raw.indexOf("\"artist\""), raw.indexOf("\"title\""));

    p.setTitleText("a/b");
    EXPECT_EQ(p.proposedMetadataFileName(), "a-b_metadata.json");

    // A dismissed dialog changes nothing.
    const Track before = p.editedTrack();
    // No path stands for a dismissed dialog and is not an error.
    p.exportMetadata(std::nullopt);
    EXPECT_FALSE(p.showExportError());

    // A folder that cannot be written.
    const QString locked = rig.tmp.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    // Mode 0555 lets the folder be read and entered but not written, so creating the file in it
    // must fail.
    ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), 0555), 0);
    QString target = locked + "/x_metadata.json";
    // Asks what this process may really do instead of trusting the mode just set.
    if (::access(locked.toLocal8Bit().constData(), W_OK) == 0) {
        // Run as root, the mode does not stop a write: a folder that is a file does.
        library_files_rig::writeText(rig.tmp.path() + "/plain", "x");
        // A path that leads through a regular file cannot be opened by any user, so the failure
        // does not depend on permissions.
        target = rig.tmp.path() + "/plain/x_metadata.json";
    }
    p.exportMetadata(target);
    EXPECT_TRUE(p.showExportError());
    EXPECT_TRUE(p.exportErrorText().startsWith("Failed to export metadata: "));
    // Longer than the bare prefix, so the store's own message must follow it; its wording is left
    // open because it can differ between the two kinds of failure.
    EXPECT_GT(p.exportErrorText().size(), QString("Failed to export metadata: ").size());
    EXPECT_EQ(p.editedTrack(), before);
    ::chmod(locked.toLocal8Bit().constData(), 0755);
}

}  // namespace
}  // namespace velkor::library::dialogs
