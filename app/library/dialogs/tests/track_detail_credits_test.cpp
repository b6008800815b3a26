// The detail sheet's credit rows, suggestion fields and save question on the
// presenter over the real store: the rows keyed by id tell their view only
// what changed, the pickers' keys and texts, the suggestion lists as
// properties that follow the artist and the library, and the metadata
// export asked through the file chooser (scripted answers).
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "library_files_rig.hpp"
#include "sheets_qml_rig.hpp"
#include "track_detail_rig.hpp"
#include "velkor/library/dialogs/credits_model.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"

namespace velkor::library::dialogs {
namespace {

// `id` must be a single hex digit, as it fills the last place of the UUID. A longer one would make
// the text unparsable and give a null id, and rows are told apart by id.
Credit credit(const char* id, const char* name, const char* role = "producer") {
    return {QUuid::fromString(QString("{00000000-0000-0000-0000-00000000000%1}").arg(id)), name,
            role, ""};
}

// What the view heard, in order.
struct ModelEars {
    // The lambdas capture `this` and have no receiver object, so they are not disconnected when
    // the ears are destroyed. Declare the ears after the model and do not change the model once
    // they are gone. Only the first row of a range is noted: three rows inserted together at the
    // top would read as one "insert 0".
    explicit ModelEars(CreditsModel& m) {
        QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int a, int) { heard << QString("insert %1").arg(a); });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int a, int) { heard << QString("remove %1").arg(a); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex&) {
                             heard << QString("change %1").arg(a.row());
                         });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { heard << "reset"; });
    }
    QStringList heard;
};

TEST(CreditsModel, ASyncTellsOnlyWhatChanged) {
    const Credit a = credit("1", "Ann"), b = credit("2", "Bo"), c = credit("3", "Cy"),
                 d = credit("4", "Di");
    // The copies keep their ids, so to the model they are the same rows with other contents and
    // should give a change, not a removal and an insertion.
    Credit renamed = b;
    renamed.name = "Bob";
    Credit recast = a;
    recast.role = "mixing";
    struct Case {
        const char* what;
        std::vector<Credit> before, after;
        QStringList heard;
    };
    // Removals come before insertions, and each number is the row at that moment. In "one out, one
    // in", taking b out of a, b, c is "remove 1", which leaves a, c, so d arrives as "insert 2".
    // Rows that only swap places are told as a reset, and an equal list is told as nothing at all.
    const std::vector<Case> table{
        {"first row", {}, {a}, {"insert 0"}},
        {"appended", {a}, {a, b}, {"insert 1"}},
        {"first removed", {a, b}, {b}, {"remove 0"}},
        {"last removed", {a}, {}, {"remove 0"}},
        {"a name", {a, b}, {a, renamed}, {"change 1"}},
        {"a role", {a, b}, {recast, b}, {"change 0"}},
        {"one out, one in", {a, b, c}, {a, c, d}, {"remove 1", "insert 2"}},
        {"another order", {a, b}, {b, a}, {"reset"}},
        {"unchanged", {a, b}, {a, b}, {}},
    };
    for (const Case& k : table) {
        CreditsModel m;
        m.sync(k.before);
        // Connected after the first sync, so that filling the starting rows is not recorded.
        ModelEars ears(m);
        m.sync(k.after);
        EXPECT_EQ(ears.heard, k.heard) << k.what;
        // The right signals are not enough: the rows themselves must also equal the new list,
        // whichever way the model took to get there.
        EXPECT_EQ(m.rows(), k.after) << k.what;
        // Asserted, because the loop below indexes the expected list by the model's row count.
        ASSERT_EQ(m.rowCount(), int(k.after.size())) << k.what;
        for (int i = 0; i < m.rowCount(); ++i) {
            const Credit& want = k.after[std::size_t(i)];
            EXPECT_EQ(m.data(m.index(i), CreditsModel::CreditIdRole).toString(),
                      want.id.toString(QUuid::WithoutBraces));
            EXPECT_EQ(m.data(m.index(i), CreditsModel::NameRole).toString().toStdString(), want.name);
            // The role is given to the view as its position in the keys, for example 9 for
            // "mixing".
            EXPECT_EQ(m.data(m.index(i), CreditsModel::RoleIndexRole).toInt(),
                      CreditsModel::roleKeys().indexOf(QString::fromStdString(want.role)));
        }
    }
}

// Keys and labels run in parallel: the same position must mean the same role in both, and
// `setCreditRole` takes that position. The letter after a hyphen is capitalised as well, so
// "co-creator" becomes "Co-Creator".
TEST(CreditsModel, ThePickerOffersThirteenKeysWithEveryWordCapitalised) {
    EXPECT_EQ(CreditsModel::roleKeys(),
              (QStringList{"producer", "lyricist", "co-creator", "inspiration", "engineer", "writer",
                           "composer", "arranger", "vocalist", "mixing", "mastering",
                           "instrumentalist", "featuring"}));
    EXPECT_EQ(CreditsModel::roleLabels(),
              (QStringList{"Producer", "Lyricist", "Co-Creator", "Inspiration", "Engineer", "Writer",
                           "Composer", "Arranger", "Vocalist", "Mixing", "Mastering",
                           "Instrumentalist", "Featuring"}));
    // A stored role outside the keys has no place in the picker.
    CreditsModel m;
    m.sync({credit("1", "Ann", "Drummer")});
    EXPECT_EQ(m.data(m.index(0), CreditsModel::RoleIndexRole).toInt(), -1);
}

struct TrackDetailRows : track_detail_rig::DetailOverLibrary {
    // The id is read fresh by row, since a removal moves later credits up.
    QString idAt(int row) {
        return p.credits()->data(p.credits()->index(row), CreditsModel::CreditIdRole).toString();
    }
};

TEST_F(TrackDetailRows, TheRowsFollowTheWorkingCopysCreditsById) {
    CreditsModel& rows = *p.credits();
    ModelEars ears(rows);
    EXPECT_EQ(rows.rowCount(), 0);
    p.addCollaborator();
    p.addCollaborator();
    EXPECT_EQ(ears.heard, (QStringList{"insert 0", "insert 1"}));
    EXPECT_EQ(rows.data(rows.index(1), CreditsModel::RoleKeyRole).toString(), "producer");
    EXPECT_EQ(rows.data(rows.index(1), CreditsModel::RoleIndexRole).toInt(), 0);

    ears.heard.clear();
    const QString second = idAt(1);
    p.setCreditName(second, "Kai");
    p.setCreditDisplayName(second, "KAI");
    // Position 2 in the keys is "co-creator", which is what the working copy must hold afterwards.
    p.setCreditRole(second, 2);
    // Out of the keys, and an id no row has: nothing changes.
    p.setCreditRole(second, 13);
    // With thirteen keys the valid positions are 0 to 12, so 13 and -1 are the nearest ones on
    // either side.
    p.setCreditRole(second, -1);
    p.setCreditName(QUuid::createUuid().toString(), "nobody");
    // One change for each of the three accepted edits. The refused ones must be silent, or a view
    // would redraw for nothing.
    EXPECT_EQ(ears.heard, (QStringList{"change 1", "change 1", "change 1"}));
    // Refers into the working copy's vector, so it is good only until the next edit of the
    // credits.
    const Credit& kai = p.editedTrack().credits->at(1);
    EXPECT_EQ(kai.name, "Kai");
    EXPECT_EQ(kai.displayName, "KAI");
    EXPECT_EQ(kai.role, "co-creator");

    ears.heard.clear();
    p.removeCreditRow(idAt(0));
    EXPECT_EQ(ears.heard, (QStringList{"remove 0"}));
    ASSERT_TRUE(p.editedTrack().credits);
    EXPECT_EQ(p.editedTrack().credits->front().name, "Kai");
    // After the first removal the second credit has moved to row 0, so the same expression now
    // names the other credit.
    p.removeCreditRow(idAt(0));
    // Removing the last credit makes the list absent rather than empty, so a track without credits
    // has one form only.
    EXPECT_EQ(p.editedTrack().credits, std::nullopt);
    EXPECT_EQ(rows.rowCount(), 0);

    // Another track's credits replace the rows.
    Track other = track;
    other.credits = std::vector<Credit>{credit("7", "Zed")};
    p.present(other);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.data(rows.index(0), CreditsModel::NameRole).toString(), "Zed");
}

TEST_F(TrackDetailRows, TheCreditsGroupIsCollapsedWheneverTheSheetOpens) {
    QSignalSpy changed(&p, &TrackDetailPresenter::creditsExpandedChanged);
    EXPECT_FALSE(p.creditsExpanded());
    p.setCreditsExpanded(true);
    // Setting the value it already has must not signal again, hence the count of 1.
    p.setCreditsExpanded(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(p.creditsExpanded());
    // Edits keep it open; a new presentation closes it.
    p.addCollaborator();
    EXPECT_TRUE(p.creditsExpanded());
    p.present(track);
    EXPECT_FALSE(p.creditsExpanded());
}

// Typing goes from the field's binding into the working copy, and a new artist makes the album
// list be read again. The way back is checked too: a change made on the presenter must reach the
// binding.
TEST_F(TrackDetailRows, TheSuggestionFieldsEditTheCopyAndTheirListsFollowArtistAndLibrary) {
    QSignalSpy artists(&p, &TrackDetailPresenter::artistSuggestionsChanged);
    QSignalSpy albums(&p, &TrackDetailPresenter::albumSuggestionsChanged);
    foundation::TextBinding& artist = *p.artistBinding();
    foundation::TextBinding& album = *p.albumBinding();
    EXPECT_EQ(artist.text(), "Nova");
    EXPECT_EQ(album.text(), "Live");
    EXPECT_EQ(p.albumSuggestions(), (QStringList{"Live"}));

    struct Case {
        QString typed;
        std::optional<std::string> stored;
        QStringList albums;
    };
    // Each row's artist differs from the one before, starting from "Nova", so each causes exactly
    // one new album list and the count afterwards is 4. Putting equal artists next to each other
    // would break that count.
    const std::vector<Case> table{
        {"Echo", "Echo", {"Dawn"}},
        {"", std::nullopt, {"Dawn", "Live", "Other"}},  // no artist: every album
        {" ", " ", {}},                                 // a space is a name nobody has
        {"Nova", "Nova", {"Live"}},
    };
    for (const Case& c : table) {
        artist.setText(c.typed);
        EXPECT_EQ(p.editedTrack().artist, c.stored) << c.typed.toStdString();
        EXPECT_EQ(p.albumSuggestions(), c.albums) << c.typed.toStdString();
    }
    EXPECT_EQ(albums.count(), 4);
    // The same artist again reads nothing new.
    p.setArtistText("Nova");
    EXPECT_EQ(albums.count(), 4);
    album.setText("");
    EXPECT_EQ(p.editedTrack().album, std::nullopt);
    // An edit elsewhere shows in the field.
    p.setAlbumText("Live II");
    EXPECT_EQ(album.text(), "Live II");

    // The library gains an artist: the list is read again, without "Working Files".
    EXPECT_EQ(artists.count(), 0);
    rig.store.addTrack(library_files_rig::filedRecord("New", "Aria", "First"));
    EXPECT_EQ(artists.count(), 1);
    EXPECT_EQ(p.artistSuggestions(), (QStringList{"Aria", "Echo", "Nova"}));
}

TEST_F(TrackDetailRows, OffScreenTheSuggestionsWaitForTheLibraryAndAreReadWhenShown) {
    p.setActive(false);
    QSignalSpy artists(&p, &TrackDetailPresenter::artistSuggestionsChanged);
    QSignalSpy albums(&p, &TrackDetailPresenter::albumSuggestionsChanged);
    rig.store.addTrack(library_files_rig::filedRecord("New", "Aria", "First"));
    rig.store.addTrack(library_files_rig::filedRecord("More", "Nova", "Second"));
    // Neither count can be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(artists.count() + albums.count(), 0);
    p.setActive(true);
    EXPECT_EQ(p.artistSuggestions(), (QStringList{"Aria", "Echo", "Nova"}));
    // "Second" appears because its track is filed under Nova, the artist being edited; "First"
    // belongs to Aria and stays out.
    EXPECT_EQ(p.albumSuggestions(), (QStringList{"Live", "Second"}));
    // Two tracks were added while inactive, yet each list is announced once, on becoming active,
    // and not once per addition.
    EXPECT_EQ(artists.count(), 1);
    EXPECT_EQ(albums.count(), 1);
}

TEST_F(TrackDetailRows, ExportMetadataAsksWhereToSaveUnderTheEditedTitle) {
    foundation::FileChooser& chooser = *p.metadataChooser();
    // A slash would split the file name into a folder and a file, so the proposal has a dash in
    // its place. The title written into the file keeps the slash.
    p.setTitleText("Night/Drive");
    p.askForMetadataFile();
    ASSERT_TRUE(chooser.asking());
    EXPECT_TRUE(chooser.saving());
    EXPECT_EQ(chooser.title(), "Export track metadata to JSON file");
    EXPECT_EQ(chooser.nameFilters(), (QStringList{"JSON (*.json)"}));
    EXPECT_EQ(chooser.proposedName(), "Night-Drive_metadata.json");
    EXPECT_EQ(chooser.proposedFileIn(QUrl::fromLocalFile(rig.tmp.path())),
              QUrl::fromLocalFile(rig.tmp.path() + "/Night-Drive_metadata.json"));
    // A file that does not exist yet, in a folder that does.
    const QString file = rig.tmp.path() + "/out.json";
    chooser.accept(QUrl::fromLocalFile(file));
    EXPECT_FALSE(chooser.asking());
    // Read right after `accept`, so the export must have been written by the time that call
    // returns.
    const QJsonDocument doc = QJsonDocument::fromJson(library_files_rig::readAll(file));
    EXPECT_EQ(doc.object().value("title").toString(), "Night/Drive");

    // Cancelled, or a folder that is not there: nothing written, nothing shown.
    for (const bool cancel : {true, false}) {
        QSignalSpy alerts(&p, &TrackDetailPresenter::alertsChanged);
        const QString missing = rig.tmp.path() + "/none/out.json";
        p.askForMetadataFile();
        ASSERT_TRUE(chooser.asking());
        if (cancel)
            chooser.cancel();
        else
            chooser.accept(QUrl::fromLocalFile(missing));
        EXPECT_FALSE(chooser.asking());
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(alerts.count(), 0);
        EXPECT_FALSE(p.showExportError());
    }
}

}  // namespace
}  // namespace velkor::library::dialogs
