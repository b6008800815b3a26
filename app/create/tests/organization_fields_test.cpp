// The form's artist and album fields over the real library store: the
// suggestions by table (the reserved bucket names never offered, the album
// filter from the typed artist), the texts stored exactly, the lists rebuilt
// when the library or the artist changes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "library_query_rig.hpp"
#include "velkor/create/organization_fields.hpp"

using namespace velkor::create;

namespace organization_fields_test {

using library_query_rig::QueryRig;
using library_query_rig::rec;
using Names = QList<QString>;

TEST(OrganizationFields, SuggestionsByTheLibraryAndTheTypedArtist) {
    struct Case {
        const char* what;
        std::vector<velkor::library::Track> tracks;
        QString artist;
        Names artists, albums;
    } cases[] = {
        {"an empty library offers nothing", {}, "", {}, {}},
        {"tracks without an artist: no artist offered, their albums are",
         {rec("a", std::nullopt, "Loose"), rec("b")},
         "",
         {},
         {"Loose"}},
        {"an artist no track carries: no albums", {rec("a", "Nova", "Sky")}, "Zed", {"Nova"}, {}},
        {"Working Files typed: the albums of the tracks without an artist",
         {rec("a", std::nullopt, "Loose"), rec("b", "Nova", "Sky")},
         "Working Files",
         {"Nova"},
         {"Loose"}},
        {"an artist of spaces filters", {rec("a", "Nova", "Sky")}, "  ", {"Nova"}, {}},
        {"the albums of a known artist only",
         {rec("a", "Nova", "Sky"), rec("b", "Echo", "Sea")},
         "Nova",
         {"Echo", "Nova"},
         {"Sky"}},
        {"no album is never offered as Unsorted",
         {rec("a", "Nova"), rec("b", "Nova", "Sky")},
         "Nova",
         {"Nova"},
         {"Sky"}},
        {"an empty artist: every album",
         {rec("a", "Nova", "Sky"), rec("b", "Echo", "Sea"), rec("c")},
         "",
         {"Echo", "Nova"},
         {"Sea", "Sky"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QueryRig rig;
        rig.setTracks(c.tracks);
        MusicParametersModel params;
        params.setArtist(c.artist);
        OrganizationFieldsPresenter p;
        p.setParameters(&params);
        p.setLibrary(&rig.store);
        EXPECT_EQ(p.artistSuggestions(), c.artists);
        EXPECT_EQ(p.albumSuggestions(), c.albums);
        EXPECT_FALSE(p.artistSuggestions().contains("Working Files"));
        EXPECT_FALSE(p.albumSuggestions().contains("Unsorted"));
    }
}

TEST(OrganizationFields, TextsAreStoredExactlyAndTheListsFollowTheirInputs) {
    QueryRig rig;
    rig.setTracks({rec("a", "Nova", "Sky"), rec("b", "Echo", "Sea")});
    MusicParametersModel params;
    OrganizationFieldsPresenter p;
    p.setParameters(&params);
    p.setLibrary(&rig.store);
    EXPECT_EQ(p.albumSuggestions(), (Names{"Sea", "Sky"}));

    // Typed or picked, the text is stored as it stands, spaces and case kept.
    QSignalSpy albums(&p, &OrganizationFieldsPresenter::albumSuggestionsChanged);
    p.artistText()->setText("Nova");
    EXPECT_EQ(params.artist(), "Nova");
    EXPECT_EQ(p.albumSuggestions(), (Names{"Sky"}));
    p.albumText()->setText(" sky ");
    EXPECT_EQ(params.album(), " sky ");
    // Clearing the artist widens the albums at once.
    p.artistText()->setText("");
    EXPECT_EQ(params.artist(), "");
    EXPECT_EQ(p.albumSuggestions(), (Names{"Sea", "Sky"}));
    EXPECT_EQ(albums.count(), 2);

    // A change of the parameters elsewhere shows in the fields.
    params.setArtist("Echo");
    EXPECT_EQ(p.artistText()->text(), "Echo");
    EXPECT_EQ(p.albumSuggestions(), (Names{"Sea"}));

    // The library's tracks changing rebuilds both lists.
    QSignalSpy artists(&p, &OrganizationFieldsPresenter::artistSuggestionsChanged);
    rig.setTracks({rec("a", "Nova", "Sky"), rec("b", "Echo", "Sea"), rec("c", "Echo", "Tide")});
    EXPECT_EQ(p.albumSuggestions(), (Names{"Sea", "Tide"}));
    EXPECT_EQ(artists.count(), 0);  // the same two artists
    rig.setTracks({rec("d", "Aura", "Sun")});
    EXPECT_EQ(p.artistSuggestions(), (Names{"Aura"}));
    EXPECT_EQ(p.albumSuggestions(), (Names{}));
}

}  // namespace organization_fields_test
