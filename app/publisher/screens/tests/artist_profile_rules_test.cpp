// The artist profiles screen's rules and the edit sheet's copy, without Quick.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "velkor/publisher/screens/artist_profile_draft.hpp"
#include "velkor/publisher/screens/artist_profile_rules.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;

namespace {

// Checks the text and ordering rules behind artist profiles, then the editable copy that an edit
// sheet works on. The rule tests call free functions with literal input. Each draft test builds
// its own ArtistProfileDraft, drives it through its setters, and reads back profile(), the link
// rows and the change signals. A new link waits in two fields, newLinkKey and newLinkValue, and
// reaches the profile only through addLink(). keysOf reads keys through the model's data(), so it
// sees the row order a view would see.
std::vector<std::string> keysOf(SocialLinkRows& rows) {
    std::vector<std::string> out;
    for (int i = 0; i < rows.rowCount(); ++i)
        out.push_back(rows.data(rows.index(i), SocialLinkRows::KeyRole).toString().toStdString());
    return out;
}

}  // namespace

TEST(ArtistProfileRules, AvatarLetterIsTheFirstGraphemeInFullUpperCase) {
    // The letter can be longer than one QChar. Full upper-casing turns the sharp s into "SS", the
    // guitar is a surrogate pair, and "e" with U+0301 is two code points, so taking the first
    // QChar would split the last two.
    const std::vector<std::pair<QString, QString>> cases{
        {"bj\u00f6rk", "B"},
        {"\u00dfand", "SS"},
        {"", ""},
        {"\U0001F3B8 Band", "\U0001F3B8"},
        {"e\u0301mile", "E\u0301"},  // a letter with its combining accent
        {"\u00e9mile", "\u00c9"},
    };
    for (const auto& [name, letter] : cases)
        EXPECT_EQ(avatarLetter(name), letter) << name.toStdString();
}

TEST(ArtistProfileRules, SheetTrimTakesSpacesAndTabsButNoLineBreaks) {
    // Only the ends are cut: the two spaces inside "A  B" stay. A line break is kept at either
    // end.
    const std::vector<std::pair<QString, QString>> cases{
        {"  My Artist  ", "My Artist"},
        {"\t \tA  B\t", "A  B"},
        {"\u00a0\u2003Name\u3000", "Name"},  // other space separators
        {"Name\n", "Name\n"},
        {"\r\nName", "\r\nName"},
        {" \t ", ""},
    };
    for (const auto& [typed, clean] : cases)
        EXPECT_EQ(sheetTrim(typed), clean) << typed.toStdString();
}

TEST(ArtistProfileRules, LinksSortByCodePointAndTheChipsAreTheFirstThree) {
    const SocialLinks five{{"youtube", "y"}, {"bandcamp", "b"}, {"instagram", "i"},
                           {"x", "x"},       {"Spotify", "s"}};
    // Upper-case letters come before lower-case ones in code point order, so "Spotify" leads
    // "bandcamp". The chips take the first three of this order, which drops "x" and "youtube".
    EXPECT_EQ(linkKeys(five),
              (QStringList{"Spotify", "bandcamp", "instagram", "x", "youtube"}));
    EXPECT_EQ(chipKeys(five), (QStringList{"Spotify", "bandcamp", "instagram"}));
    EXPECT_EQ(chipKeys({{"b", ""}}), QStringList{"b"});
    EXPECT_TRUE(chipKeys({}).isEmpty());
    // Code points, not UTF-16 units: U+FF21 sorts before U+1F3B8.
    EXPECT_EQ(linkKeys({{"\U0001F3B8", ""}, {"\uFF21", ""}}),
              (QStringList{"\uFF21", "\U0001F3B8"}));
}

TEST(ArtistProfileRules, PlatformLabelsCapitaliseEachWord) {
    EXPECT_EQ(platformLabel("instagram"), "Instagram");
    EXPECT_EQ(platformLabel("apple music"), "Apple Music");
    // The rest of each word is lowered, so capitals typed inside it are lost.
    EXPECT_EQ(platformLabel("YOUTUBE"), "Youtube");
    EXPECT_EQ(platformLabel(""), "");
}

TEST(ArtistProfileDraft, SaveNeedsANameThatIsNotBlankAndKeepsItsSpaces) {
    ArtistProfileDraft draft({"p1", "Ada", "", {}});
    QSignalSpy saves(&draft, &ArtistProfileDraft::canSaveChanged);
    EXPECT_TRUE(draft.canSave());
    draft.setArtistName(" \t ");
    EXPECT_FALSE(draft.canSave());
    draft.setArtistName(" Name ");
    EXPECT_TRUE(draft.canSave());
    // One signal for each flip: true to false at the blank name, then back to true.
    EXPECT_EQ(saves.count(), 2);
    draft.setWebsite(" https://ada.example ");
    // The trimmed name only decides canSave(); profile() returns the name and website as typed.
    EXPECT_EQ(draft.profile(), (ArtistProfile{"p1", " Name ", " https://ada.example ", {}}));
}

TEST(ArtistProfileDraft, AddingALinkTrimsLowerCasesReplacesAndClearsTheFields) {
    ArtistProfileDraft draft({"p1", "Ada", "", {{"Instagram", "https://site/Old"}}});
    SocialLinkRows& rows = *draft.socialLinks();
    int resets = 0;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    draft.setNewLinkKey(" Instagram ");
    draft.setNewLinkValue(" https://x ");
    draft.addLink();
    // The site's upper-case key is another key: two rows, the upper-case first.
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"Instagram", "instagram"}));
    EXPECT_EQ(rows.data(rows.index(1), SocialLinkRows::LabelRole).toString(), "Instagram");
    EXPECT_EQ(draft.profile().socialLinks.at("instagram"), "https://x");
    EXPECT_EQ(draft.newLinkKey(), "");
    EXPECT_EQ(draft.newLinkValue(), "");
    // The same platform in any case replaces its URL and adds no row.
    draft.setNewLinkKey("INSTAGRAM");
    draft.setNewLinkValue("https://Y");
    draft.addLink();
    EXPECT_EQ(keysOf(rows), (std::vector<std::string>{"Instagram", "instagram"}));
    EXPECT_EQ(draft.profile().socialLinks.at("instagram"), "https://Y");
    // A reset would make a view rebuild its delegates, so adding a row and replacing a URL must
    // use finer model signals.
    EXPECT_EQ(resets, 0);
}

TEST(ArtistProfileDraft, APlatformWithoutAURLChangesNothing) {
    ArtistProfileDraft draft({"p1", "Ada", "", {}});
    draft.setNewLinkKey("bandcamp");
    draft.setNewLinkValue(" \t");
    // canAddLink() looks at the platform field alone. addLink() tests the URL itself and, when
    // that is blank, returns with both fields untouched.
    EXPECT_TRUE(draft.canAddLink());
    draft.addLink();
    EXPECT_TRUE(draft.profile().socialLinks.empty());
    EXPECT_EQ(draft.newLinkKey(), "bandcamp");
    EXPECT_EQ(draft.newLinkValue(), " \t");
    draft.setNewLinkKey("  ");
    EXPECT_FALSE(draft.canAddLink());
}

TEST(ArtistProfileDraft, TheNoLinksLineFollowsTheLinksAndThePlatformField) {
    ArtistProfileDraft draft({"p1", "Ada", "", {}});
    QSignalSpy line(&draft, &ArtistProfileDraft::showsNoLinksChanged);
    EXPECT_TRUE(draft.showsNoLinks());
    draft.setNewLinkKey("b");
    EXPECT_FALSE(draft.showsNoLinks());
    draft.setNewLinkKey("");
    EXPECT_TRUE(draft.showsNoLinks());
    draft.setNewLinkKey("bandcamp");
    draft.setNewLinkValue("https://b");
    draft.addLink();
    EXPECT_FALSE(draft.showsNoLinks());
    draft.removeLink("bandcamp");
    EXPECT_TRUE(draft.showsNoLinks());
    // The flips are "b", the emptied field, "bandcamp" and removeLink. addLink() also clears the
    // platform field, but the new link keeps the line hidden, so no fifth signal may slip out
    // between the two changes.
    EXPECT_EQ(line.count(), 4);
}

TEST(ArtistProfileDraft, ARowsURLFieldWritesEachEditAndEmptiedKeepsTheEntry) {
    ArtistProfileDraft draft({"p1", "Ada", "", {{"x", "https://x/a"}, {"youtube", "y"}}});
    SocialLinkRows& rows = *draft.socialLinks();
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    draft.setLinkURL("youtube", "https://yt");
    ASSERT_EQ(changed.count(), 1);
    // "x" sorts before "youtube", so the edited row is 1.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    // An empty URL is an ordinary edit. Dropping the entry takes removeLink.
    draft.setLinkURL("youtube", "");
    EXPECT_EQ(draft.profile().socialLinks,
              (SocialLinks{{"x", "https://x/a"}, {"youtube", ""}}));
    // Only a key on screen is written.
    draft.setLinkURL("gone", "https://g");
    EXPECT_FALSE(draft.profile().socialLinks.contains("gone"));
}
