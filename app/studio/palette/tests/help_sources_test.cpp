// Every help id the application's QML and C++ attach is in the catalogue: a
// walk over the sources, so a control that names an id nobody wrote fails here
// with its file and line instead of showing nothing on hover.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <string>
#include <vector>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {
namespace {

struct HelpIdUse {
    QString file;
    int line = 0;
    QString id;
};

struct HelpIdWalk {
    int literals = 0;  // help ids met, known or not
    std::vector<HelpIdUse> missing;
};

bool help_id_known(const QString& id) {
    if (StudioHelpCatalog::entry(id)) return true;
    // A stem the control completes with its state ("toolbar.browser" + ".show").
    const QString stem = id + u'.';
    for (const auto& e : StudioHelpCatalog::entries())
        if (e.id.startsWith(stem)) return true;
    return false;
}

// String literals that begin with one of the catalogue's areas, outside tests,
// benchmarks, command names (the engine client's, the preview engine's, and the palette's table
// and its catalogue order), object names and the catalogue.
HelpIdWalk walk_help_ids(const QString& root) {
    static const QRegularExpression literal(QStringLiteral(
        "\"((?:toolbar|transport|pianoRoll|trackHeader|mixer|control|routing|fx\\.param|palette|"
        "inspector|record|browser|sounds|layout\\.divider|settings\\.tab|instrument|stems)"
        "\\.[A-Za-z0-9]+(?:\\.[A-Za-z0-9]+)*)\""));
    HelpIdWalk walk;
    QDirIterator it(root, {"*.qml", "*.cpp", "*.hpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel.contains(u"/tests/") || rel.startsWith(u"tests/") || rel.contains(u"/bench/") ||
            rel.startsWith(u"engine-client/") ||
            rel.endsWith(u"studio_help_catalog.cpp") ||
            rel.endsWith(u"palette/commands/src/palette_commands.cpp") ||
            rel.endsWith(u"palette/commands/src/palette_catalog.cpp"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        QTextStream in(&file);
        int n = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++n;
            if (line.contains(u"objectName")) continue;
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const QString id = m.next().captured(1);
                ++walk.literals;
                if (!help_id_known(id)) walk.missing.push_back({rel, n, id});
            }
        }
    }
    return walk;
}

std::string describe(const std::vector<HelpIdUse>& uses) {
    std::string out;
    for (const auto& u : uses)
        out += "  help id \"" + u.id.toStdString() + "\" is attached at " + u.file.toStdString() +
               ":" + std::to_string(u.line) + " but the catalogue has no row for it\n";
    return out;
}

TEST(HelpSourcesTest, TheWalkNamesAnIdTheCatalogueLacks) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("studio/tests"));
    auto write = [&](const QString& rel, const QByteArray& text) {
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("studio/Strip.qml",
          "Item {\n"
          "    objectName: \"toolbar.overflow\"\n"
          "    StudioHelpTip { helpId: \"mixer.strip.fader\" }\n"
          "    StudioHelpTip { helpId: on ? \"mixer.strip.knob\" : \"toolbar.browser\" }\n"
          "}\n");
    write("studio/face.cpp", "face(\"Play\", \"transport.play\"); other(\"record.nowhere\");\n");
    write("studio/tests/fake.cpp", "tip(\"transport.nothing\");\n");
    const HelpIdWalk walk = walk_help_ids(dir.path());
    EXPECT_EQ(walk.literals, 5);
    ASSERT_EQ(walk.missing.size(), 2u) << describe(walk.missing);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& u : walk.missing)
        got.push_back({u.id.toStdString() + "@" + u.file.toStdString(), u.line});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string, int>>{{"mixer.strip.knob@studio/Strip.qml", 4},
                                                        {"record.nowhere@studio/face.cpp", 1}}));
}

TEST(HelpSourcesTest, EveryAttachedIdIsInTheCatalogue) {
    const QString app = QStringLiteral(VELKOR_SOURCE_DIR "/app");
    ASSERT_TRUE(QDir(app).exists()) << app.toStdString();
    const HelpIdWalk walk = walk_help_ids(app);
    // The studio attaches well over a hundred ids; fewer means the walk went wrong.
    EXPECT_GT(walk.literals, 100);
    EXPECT_TRUE(walk.missing.empty())
        << walk.missing.size() << " attached help id(s) missing from the catalogue:\n"
        << describe(walk.missing);
}

}  // namespace
}  // namespace velkor::studio
