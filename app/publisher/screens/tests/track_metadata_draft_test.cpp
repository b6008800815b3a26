// The metadata form's draft: what a host loads is what it reads back, the
// credit actions by id, and each change announcing its value and only the
// faces that moved.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

#include "velkor/publisher/screens/track_metadata_draft.hpp"

using namespace velkor::publisher::screens;
using velkor::library::Credit;
using velkor::library::dialogs::CreditsModel;

namespace {

// Builds a credit with an empty display name. The id is parsed from text, so it must be a
// well-formed UUID; QUuid turns anything else into the null id.
Credit credit(const char* id, const char* name, const char* role) {
    return {QUuid(QString::fromLatin1(id)), name, role, {}};
}
// Fixed ids let a test give the same id to two credits on purpose.
const char* kIdA = "00000000-0000-4000-8000-00000000000a";
const char* kIdB = "00000000-0000-4000-8000-00000000000b";

}  // namespace

TEST(TrackMetadataDraft, LoadsAndReadsBackEveryValueAnnouncingOnlyWhatChanged) {
    TrackMetadataDraft d;
    TrackMetadata v;
    v.title = "Night Drive";
    v.artist = "Nova";
    v.album = "Roads";
    v.genre = "Synthwave";
    v.subgenre = "outrun";
    v.description = "line one\nline two";
    v.backstory = "made at night";
    // Not an entry of the visibility menu, so the draft must hand it back unchanged while its menu
    // index reads -1.
    v.backstoryVisibility = "friends";
    v.mood = "calm";
    // Above the slider's top of 1. The draft does not clamp it, and its text reads 170%.
    v.energy = 1.7;
    // The empty piece between the commas stays in the text but is not counted, so the tag count is
    // 2.
    v.tags = "a,,b";
    v.language = "de";
    v.isExplicit = true;
    v.credits = {credit(kIdA, "Ada", "drummer")};
    // The leading space survives the round trip, and the value still reads as 120, which lies in
    // range and gives no warning.
    v.bpmString = " 120";
    v.musicalKey = "A minor";
    v.lyrics = "la";
    v.duration = 245.9;
    // The spies are attached before the first load, so their counts include it.
    QSignalSpy title(&d, &TrackMetadataDraft::titleChanged);
    QSignalSpy album(&d, &TrackMetadataDraft::albumChanged);
    QSignalSpy credits(&d, &TrackMetadataDraft::creditsChanged);
    d.load(v);
    EXPECT_EQ(d.values(), v);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(credits.count(), 1);
    EXPECT_EQ(d.credits()->rowCount(), 1);
    EXPECT_EQ(d.backstoryVisibilityIndex(), -1);
    EXPECT_EQ(d.energyText(), "170%");
    // 245.9 seconds loses its fraction: 245 is 4 times 60 plus 5, hence 4:05.
    EXPECT_EQ(d.durationText(), "4:05");
    EXPECT_EQ(d.tagCountText(), "2");
    EXPECT_FALSE(d.bpmWarning());
    // The same values again announce nothing; one new album announces the album only.
    d.load(v);
    EXPECT_EQ(title.count(), 1);
    v.album = "Roads II";
    d.load(v);
    // One signal from the first load and one for "Roads II"; the title and the credits stay at 1
    // because their values were equal.
    EXPECT_EQ(album.count(), 2);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(credits.count(), 1);
}

TEST(TrackMetadataDraft, FacesAnnounceOnlyWhenTheyMove) {
    TrackMetadataDraft d;
    QSignalSpy mark(&d, &TrackMetadataDraft::titleMarkChanged);
    QSignalSpy genre(&d, &TrackMetadataDraft::genreMarkChanged);
    QSignalSpy warning(&d, &TrackMetadataDraft::bpmWarningChanged);
    QSignalSpy count(&d, &TrackMetadataDraft::tagCountTextChanged);
    QSignalSpy shown(&d, &TrackMetadataDraft::durationTextChanged);
    EXPECT_EQ(d.titleMark(), TrackMetadataDraft::Required);
    EXPECT_EQ(d.genreMark(), TrackMetadataDraft::Recommended);
    // A title of spaces still counts as missing, so the mark stays at Required and announces
    // nothing, though the title itself changed.
    d.setTitle(" ");
    EXPECT_EQ(mark.count(), 0);
    d.setTitle(" x");
    // " x" moves the mark to Valid; " xy" leaves it there, so the two edits give one signal.
    d.setTitle(" xy");
    EXPECT_EQ(mark.count(), 1);
    EXPECT_EQ(d.titleMark(), TrackMetadataDraft::Valid);
    EXPECT_EQ(genre.count(), 0);
    // 19, "19." and 19.9 all lie below 20, so the warning comes on once and holds. "19.9x" is not
    // a number, which turns it off and makes the second signal.
    d.setBpmString("19");
    d.setBpmString("19.");
    d.setBpmString("19.9");
    EXPECT_EQ(warning.count(), 1);
    EXPECT_TRUE(d.bpmWarning());
    d.setBpmString("19.9x");
    EXPECT_EQ(warning.count(), 2);
    EXPECT_EQ(d.bpmString(), "19.9x");
    d.setTags("a");
    // The trailing comma adds only an empty piece, so the count stays at 1 and is not announced
    // again.
    d.setTags("a,");
    EXPECT_EQ(count.count(), 1);
    // An infinite duration has no text, and the text was empty before, so nothing moved.
    d.setDuration(std::numeric_limits<double>::infinity());
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(d.durationText(), "");
    // NaN is unequal to itself, so a plain comparison would announce it on each set. The spy is
    // attached after the first NaN to show that the second one is silent.
    d.setDuration(std::numeric_limits<double>::quiet_NaN());
    QSignalSpy duration(&d, &TrackMetadataDraft::durationChanged);
    d.setDuration(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(duration.count(), 0);
    d.setDuration(3600);
    EXPECT_EQ(shown.count(), 1);
    // Minutes run on past the hour: 3600 seconds is 60:00.
    EXPECT_EQ(d.durationText(), "60:00");
}

TEST(TrackMetadataDraft, CreditActionsWorkByIdAndTellTheRowsWhatChanged) {
    TrackMetadataDraft d;
    CreditsModel* rows = d.credits();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // A reset would make a view rebuild its rows and lose what the user is doing in them, so each
    // edit has to arrive as an insert, a removal or a data change.
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    QSignalSpy credits(&d, &TrackMetadataDraft::creditsChanged);
    d.addCollaborator();
    d.addCollaborator();
    ASSERT_EQ(d.creditList().size(), 2u);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(credits.count(), 2);
    // Copies, because the list is changed below and the removal shifts the second credit to the
    // front.
    const Credit first = d.creditList()[0];
    const Credit second = d.creditList()[1];
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    for (const Credit& c : d.creditList()) {
        EXPECT_EQ(c.role, "producer");
        EXPECT_EQ(c.name, "");
        EXPECT_EQ(c.displayName, "");
    }
    const QString secondId = second.id.toString(QUuid::WithoutBraces);
    d.setCreditName(secondId, "Ada");
    d.setCreditDisplayName(secondId, "ADA");
    // Index 2 is the third menu entry, stored as "co-creator".
    d.setCreditRole(secondId, 2);
    EXPECT_EQ(changed.count(), 3);
    // Two additions and three edits make 5.
    EXPECT_EQ(credits.count(), 5);
    // A role index outside the menu and an unknown id change nothing.
    d.setCreditRole(secondId, 13);
    d.setCreditRole(secondId, -1);
    d.setCreditName(QUuid::createUuid().toString(), "nobody");
    EXPECT_EQ(credits.count(), 5);
    d.removeCredit(first.id.toString(QUuid::WithoutBraces));
    ASSERT_EQ(d.creditList().size(), 1u);
    EXPECT_EQ(d.creditList()[0], (Credit{second.id, "Ada", "co-creator", "ADA"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(rows->data(rows->index(0), CreditsModel::NameRole).toString(), "Ada");
}

TEST(TrackMetadataDraft, RemovingAnIdRemovesEveryCreditWithIt) {
    TrackMetadataDraft d;
    // The shared id sits at both ends of the list, so a removal that stopped at the first match
    // would leave "three" behind.
    d.setCredits({credit(kIdA, "one", "writer"), credit(kIdB, "two", "drummer"),
                  credit(kIdA, "three", "mixing")});
    d.removeCredit(QString::fromLatin1(kIdA));
    ASSERT_EQ(d.creditList().size(), 1u);
    EXPECT_EQ(d.creditList()[0].name, "two");
    // A role outside the menu stays as it is, and shows no place in the menu.
    EXPECT_EQ(d.creditList()[0].role, "drummer");
    EXPECT_EQ(d.credits()->data(d.credits()->index(0), CreditsModel::RoleIndexRole).toInt(), -1);
    EXPECT_EQ(d.credits()->rowCount(), 1);
}

TEST(TrackMetadataDraft, TheVisibilityMenuStoresTheRawValue) {
    TrackMetadataDraft d;
    // Set before the spy is attached, so that only the picks below are counted.
    d.setBackstoryVisibility("friends");
    QSignalSpy visibility(&d, &TrackMetadataDraft::backstoryVisibilityChanged);
    // The last menu place used here is 2, so 3 and -1 fall outside. Ignoring them keeps "friends",
    // a value the menu does not list.
    d.pickBackstoryVisibility(3);
    d.pickBackstoryVisibility(-1);
    EXPECT_EQ(d.backstoryVisibility(), "friends");
    EXPECT_EQ(visibility.count(), 0);
    d.pickBackstoryVisibility(2);
    EXPECT_EQ(d.backstoryVisibility(), "paid");
    EXPECT_EQ(d.backstoryVisibilityIndex(), 2);
    EXPECT_EQ(visibility.count(), 1);
}
