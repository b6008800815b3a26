// The icon set: every file draws, in the colour asked for, and every symbol
// name the interface's sources use is in it; every other symbol character the
// interface writes as text has a font that draws it.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>

#include <map>
#include <set>

#include "velkor/theme/app_icon.hpp"
#include "velkor/theme/studio_icons.hpp"

namespace velkor::theme {
namespace {

QImage drawn(const QString& name, const QColor& color, int side = 32) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    EXPECT_TRUE(drawStudioIcon(p, name, color, QRectF(0, 0, side, side))) << name.toStdString();
    p.end();
    return img;
}

double covered(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 64;
    return double(n) / (img.width() * img.height());
}

// The interface's own sources (tests left out), path → text.
std::map<QString, QString> app_sources(const QStringList& patterns) {
    std::map<QString, QString> out;
    QDirIterator it(QStringLiteral(VELKOR_APP_SOURCE_DIR), patterns, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains("/tests/")) continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) out[path] = QString::fromUtf8(f.readAll());
    }
    return out;
}

QStringList literals(const QString& text) {
    QStringList out;
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto m = quoted.globalMatch(text); m.hasNext();)
        out << m.next().captured(1);
    return out;
}

// Where the sources name an icon: `studio_symbol("…")` in C++; in QML any
// `symbol:` or `symbolName:` (an icon's own property, a button's or a model
// entry's), and `name:` inside the items that draw icons by name. Each name
// with the file it came from.
std::map<QString, QString> symbol_names_in_sources() {
    std::map<QString, QString> names;
    static const QRegularExpression marked(QStringLiteral("studio_symbol\\(\"([^\"]+)\"\\)"));
    for (const auto& [path, text] : app_sources({"*.cpp", "*.hpp"}))
        for (auto m = marked.globalMatch(text); m.hasNext();)
            names.emplace(m.next().captured(1), path);
    static const QRegularExpression opens(
        QStringLiteral("^\\s*(StudioIcon|StudioHeaderSymbol|StudioMixerSymbol)\\s*\\{"));
    static const QRegularExpression symbolLine(
        QStringLiteral("\\b(?:symbol|symbolName)\\s*:([^,};]*)"));
    static const QRegularExpression nameLine(QStringLiteral("^\\s*name\\s*:([^,};]*)"));
    for (const auto& [path, text] : app_sources({"*.qml"})) {
        int depth = 0, drawerDepth = -1;
        for (const QString& line : text.split('\n')) {
            if (drawerDepth < 0 && opens.match(line).hasMatch()) drawerDepth = depth;
            QString rhs;
            if (auto m = symbolLine.match(line); m.hasMatch())
                rhs = m.captured(1);
            else if (auto n = nameLine.match(line); n.hasMatch() && drawerDepth >= 0)
                rhs = n.captured(1);
            // A literal compared with is a condition, not a name.
            static const QRegularExpression compared(
                QStringLiteral("[!=]==\\s*\"[^\"]*\"|\"[^\"]*\"\\s*[!=]=="));
            rhs.remove(compared);
            for (const QString& name : literals(rhs))
                if (!name.isEmpty()) names.emplace(name, path);
            depth += int(line.count('{')) - int(line.count('}'));
            if (drawerDepth >= 0 && depth <= drawerDepth) drawerDepth = -1;
        }
    }
    return names;
}

TEST(StudioIcons, EveryIconDrawsAShapeNotABox) {
    const QStringList names = studio_icon_names();
    ASSERT_GE(names.size(), 30);
    for (const QString& name : names) {
        const QImage img = drawn(name, Qt::white);
        const double c = covered(img);
        // Something drawn, and not the filled square of a missing glyph.
        EXPECT_GT(c, 0.03) << name.toStdString();
        EXPECT_LT(c, 0.8) << name.toStdString();
        // Drawn in the colour asked for, whatever the file's own.
        EXPECT_TRUE(studio_icon_svg(name).contains("currentColor")) << name.toStdString();
    }
}

TEST(StudioIcons, DrawsInTheColourAskedForAndNothingForAnUnknownName) {
    const QImage red = drawn("stop.fill", QColor(220, 40, 40));
    const QColor centre = red.pixelColor(16, 16);
    EXPECT_EQ(centre.red(), 220);
    EXPECT_EQ(centre.green(), 40);
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    EXPECT_FALSE(drawStudioIcon(p, "no.such.symbol", Qt::white, QRectF(0, 0, 16, 16)));
    p.end();
    EXPECT_EQ(covered(img), 0);
    EXPECT_FALSE(has_studio_icon("no.such.symbol"));
}

TEST(StudioIcons, ALineWidthAskedForThickensTheStrokes) {
    QImage thin(32, 32, QImage::Format_ARGB32_Premultiplied), thick = thin;
    thin.fill(Qt::transparent);
    thick.fill(Qt::transparent);
    {
        QPainter p(&thin);
        drawStudioIcon(p, "chevron.up", Qt::white, QRectF(0, 0, 32, 32), 1);
    }
    {
        QPainter p(&thick);
        drawStudioIcon(p, "chevron.up", Qt::white, QRectF(0, 0, 32, 32), 4);
    }
    EXPECT_GT(covered(thick), 2 * covered(thin));
}

TEST(StudioIcons, EverySymbolNameTheInterfaceUsesIsInTheSet) {
    const auto names = symbol_names_in_sources();
    // The reading itself works: names from each kind of place are found.
    for (const char* known : {"play.fill", "sidebar.left", "square.on.square", "chevron.left",
                              "circle.fill", "eye.slash", "arrow.uturn.backward", "ellipsis"})
        EXPECT_TRUE(names.count(known)) << known << " was not found in the sources";
    for (const auto& [name, path] : names)
        EXPECT_TRUE(has_studio_icon(name))
            << "\"" << name.toStdString() << "\" (" << path.toStdString() << ") has no icon";
}

TEST(StudioIcons, EverySymbolCharacterTheInterfaceWritesHasAFont) {
    // Characters outside ASCII in the sources' string literals.
    std::map<char32_t, QString> chars;
    static const QRegularExpression escape(QStringLiteral("\\\\u([0-9A-Fa-f]{4})"));
    for (const auto& [path, text] : app_sources({"*.qml", "*.cpp", "*.hpp"})) {
        for (const QString& lit : literals(text)) {
            for (auto m = escape.globalMatch(lit); m.hasNext();)
                chars.emplace(char32_t(m.next().captured(1).toUInt(nullptr, 16)), path);
            for (char32_t c : lit.toUcs4())
                if (c > 0x7f) chars.emplace(c, path);
        }
    }
    ASSERT_FALSE(chars.empty());
    std::vector<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families())
        fonts.push_back(QRawFont::fromFont(QFont(family)));
    ASSERT_FALSE(fonts.empty());
    for (const auto& [c, path] : chars) {
        bool drawn = false;
        for (const QRawFont& f : fonts)
            drawn = drawn || f.supportsCharacter(uint(c));
        EXPECT_TRUE(drawn) << "U+" << QString::number(uint(c), 16).toUpper().toStdString() << " in "
                           << path.toStdString() << " has no font: it draws as a box";
    }
}

}  // namespace
}  // namespace velkor::theme

// The application's icon stands for the program in the desktop's menus, the
// window list and the tray: it must draw at each size they ask for, rounded
// (transparent corners) with an opaque face.
TEST(AppIcon, DrawsAtTheSizesTheDesktopAsksFor) {
    const QIcon icon = velkor::theme::appIcon();
    ASSERT_TRUE(QFile::exists(velkor::theme::appIconResource()));
    for (const int side : {16, 48, 256}) {
        const QImage img = icon.pixmap(side, side).toImage();
        ASSERT_EQ(img.width(), side) << side;
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << side;
        EXPECT_EQ(qAlpha(img.pixel(side / 2, side / 2)), 255) << side;
    }
}
