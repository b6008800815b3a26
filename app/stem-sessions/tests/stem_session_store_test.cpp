// The stem session store as the Create tab uses it: a session is made when
// at least one stem file opens for reading, and the request is kept; with
// none readable it fails with its sentence and keeps nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "velkor/stem_sessions/stem_session_store.hpp"

using namespace velkor::stem_sessions;

namespace {

QUrl makeFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    return QUrl::fromLocalFile(path);
}

}  // namespace

TEST(StemSessionStore, MakesASessionWhenOneStemReadsAndFailsWhenNoneDoes) {
    QTemporaryDir tmp;
    const QUrl good = makeFile(tmp.filePath("vocals.wav"));
    const QUrl missing = QUrl::fromLocalFile(tmp.filePath("gone.wav"));
    // A folder where a file should be cannot be read as one (whoever runs the test).
    QDir(tmp.path()).mkdir("folder.wav");
    const QUrl folder = QUrl::fromLocalFile(tmp.filePath("folder.wav"));
    const QUrl remote("https://example.invalid/drums.wav");

    struct Case {
        const char* what;
        std::vector<StemSessionStem> stems;
        bool made;
    } cases[] = {
        {"one readable among unreadable ones", {{"A", missing}, {"B", good}, {"C", folder}}, true},
        {"none readable", {{"A", missing}, {"C", folder}, {"D", remote}}, false},
        {"no stems at all", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StemSessionStore store;
        velkor::library::GenerationParams params;
        params.style = "rap";
        const QUuid source = QUuid::createUuid();
        const auto made =
            store.createSession("Song \u2014 Stems", c.stems, source, params,
                                "created-from-extract", "Extracted stems from \"Song\"");
        ASSERT_EQ(made.has_value(), c.made);
        if (c.made) {
            EXPECT_EQ(made->name, "Song \u2014 Stems");
            EXPECT_FALSE(made->id.isNull());
            EXPECT_EQ(store.lastDocument(), *made);
            ASSERT_TRUE(store.lastRequest());
            EXPECT_EQ(
                *store.lastRequest(),
                (StemSessionRequest{"Song \u2014 Stems", c.stems, source, params,
                                    "created-from-extract", "Extracted stems from \"Song\""}));
        } else {
            EXPECT_EQ(made.error().code, StemSessionStoreError::Code::noReadableStems);
            EXPECT_EQ(made.error().localizedDescription(),
                      "None of the selected files could be added as stems.");
            EXPECT_FALSE(store.lastRequest());
            EXPECT_FALSE(store.lastDocument());
        }
    }
    // Two sessions get two ids.
    StemSessionStore store;
    const auto a = store.createSession("x", {{"A", good}}, std::nullopt, std::nullopt, "o", "d");
    const auto b = store.createSession("x", {{"A", good}}, std::nullopt, std::nullopt, "o", "d");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
}
