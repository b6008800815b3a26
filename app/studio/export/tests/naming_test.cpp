// Output names and folders: the cleaning of the project name, the loop's bar
// range and suffix, the output path by scope, and the default folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "velkor/studio/export/export_naming.hpp"
#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioExportFormat;
using engine_client::StudioExportScope;
using engine_client::StudioProjectSnapshot;
using engine_client::StudioTickRange;

constexpr int64_t kBar = 3840;  // one 4/4 bar

// Characters are judged one grapheme at a time. In "../x" the two dots and the slash each turn
// into "_", giving "___x", so a name cannot add a folder level. Inner double spaces survive, since
// only the ends are trimmed.
TEST(ExportNaming, CleaningKeepsLettersNumbersAndThreeMarks) {
    const std::pair<QString, QString> cases[] = {
        {u"My Song"_qs, u"My Song"_qs},
        {u"Beat: take 2/final?"_qs, u"Beat_ take 2_final_"_qs},
        {u"../x"_qs, u"___x"_qs},
        {u"Song (Live)"_qs, u"Song _Live_"_qs},
        {u"  Demo  "_qs, u"Demo"_qs},
        {u"Café 2"_qs, u"Café 2"_qs},
        // A decomposed é is one grapheme led by a letter: kept whole.
        {u"Cafe\u0301"_qs, u"Cafe\u0301"_qs},
        {u"🎵 Jam"_qs, u"_ Jam"_qs},
        // A flag is two code points and one character: one "_".
        {u"\U0001F1EB\U0001F1F7x"_qs, u"_x"_qs},
        {u"???"_qs, u"___"_qs},
        {u""_qs, u"Untitled"_qs},
        {u"   "_qs, u"Untitled"_qs},
        {u"A/B: C"_qs, u"A_B_ C"_qs},
        {u"My  Song"_qs, u"My  Song"_qs},
        {u"\tTab\n"_qs, u"_Tab_"_qs},
        {u"日本語 - mix_1"_qs, u"日本語 - mix_1"_qs},
        {u"٣ bars"_qs, u"٣ bars"_qs},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitized_export_name(in), out) << in.toStdString();
}

TEST(ExportNaming, RegionSuffixes) {
    EXPECT_EQ(StudioExportNaming::regionSuffix(std::nullopt), u"Region"_qs);
    EXPECT_EQ(StudioExportNaming::regionSuffix(StudioBarRange{2, 2}), u"bar 2"_qs);
    EXPECT_EQ(StudioExportNaming::regionSuffix(StudioBarRange{2, 3}), u"bars 2-3"_qs);
    EXPECT_EQ(StudioExportNaming::regionSuffix(StudioBarRange{0, 4}), u"bars 0-4"_qs);
    // Bars before bar 1 are numbered 0 and below, so a minus sign can follow the dash of the
    // range.
    EXPECT_EQ(StudioExportNaming::regionSuffix(StudioBarRange{-2, -1}), u"bars -2--1"_qs);
}

// The exclusive end decides the last bar. One tick past bar 2 is an end of 7681, whose last tick
// 7680 is the first of bar 3, so the range is 2 to 3. A loop from -3840 starts in bar 0.
TEST(ExportNaming, BarRangeOfTheLoopWithItsEndExclusive) {
    const auto grid = make_bar_grid({4, 4}, 0);
    struct Case {
        const char* what;
        std::optional<StudioTickRange> loop;
        std::optional<StudioBarRange> bars;
    };
    // In the last case the end minus one is 3839, which lies in bar 1; the clamp to the start,
    // 3840, holds the answer at bar 2.
    const Case cases[] = {
        {"no loop", std::nullopt, std::nullopt},
        {"bar 2 exactly", StudioTickRange{kBar, 2 * kBar}, StudioBarRange{2, 2}},
        {"one tick more", StudioTickRange{kBar, 2 * kBar + 1}, StudioBarRange{2, 3}},
        {"inside bar 3", StudioTickRange{2 * kBar + 10, 2 * kBar + 20}, StudioBarRange{3, 3}},
        {"bars 5 to 8", StudioTickRange{4 * kBar, 8 * kBar}, StudioBarRange{5, 8}},
        {"from the bar before bar 1", StudioTickRange{-kBar, 3 * kBar + 100}, StudioBarRange{0, 4}},
        {"end not after start", StudioTickRange{kBar, kBar}, StudioBarRange{2, 2}},
    };
    for (const auto& c : cases) {
        StudioProjectSnapshot s;
        s.transport.loopRegion = c.loop;
        EXPECT_EQ(export_bar_range(s, grid), c.bars) << c.what;
    }
    // No snapshot gives the same answer as a project without a loop.
    EXPECT_EQ(export_bar_range(std::nullopt, grid), std::nullopt);
}

// The name is cleaned inside the call, so the cases pass raw project names. Stems expect the same
// folder for both formats, and a region without a range still gets a usable name.
TEST(ExportNaming, OutputPathByScope) {
    const QString folder = u"/home/u/Music/Velkor Studio Exports"_qs;
    using S = StudioExportScope;
    using F = StudioExportFormat;
    struct Case {
        S scope;
        F format;
        std::optional<StudioBarRange> bars;
        QString name;
        QString path;
    };
    const Case cases[] = {
        {S::master, F::wav, {}, u"My Song"_qs, folder + u"/My Song.wav"_qs},
        {S::master, F::aac, {}, u"My Song"_qs, folder + u"/My Song.m4a"_qs},
        {S::stems, F::wav, {}, u"My Song"_qs, folder + u"/My Song Stems"_qs},
        {S::stems, F::aac, {}, u"My Song"_qs, folder + u"/My Song Stems"_qs},
        {S::region, F::wav, StudioBarRange{5, 8}, u"My Song"_qs,
         folder + u"/My Song bars 5-8.wav"_qs},
        {S::region, F::aac, StudioBarRange{3, 3}, u"My Song"_qs, folder + u"/My Song bar 3.m4a"_qs},
        {S::region, F::wav, StudioBarRange{0, 4}, u"My Song"_qs,
         folder + u"/My Song bars 0-4.wav"_qs},
        {S::region, F::wav, {}, u"My Song"_qs, folder + u"/My Song Region.wav"_qs},
        {S::master, F::wav, {}, u"A/B: C"_qs, folder + u"/A_B_ C.wav"_qs},
        {S::master, F::wav, {}, u"Untitled"_qs, folder + u"/Untitled.wav"_qs},
        {S::master, F::wav, {}, u"  "_qs, folder + u"/Untitled.wav"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved_export_output(folder, c.name, c.scope, c.format, c.bars), c.path)
            << c.path.toStdString();
    // A folder with a trailing slash must not give a double slash.
    EXPECT_EQ(resolved_export_output(u"/tmp/out/"_qs, u"x"_qs, S::master, F::wav, {}),
              u"/tmp/out/x.wav"_qs);
    // The root is the one folder whose slash is kept, so the join adds none.
    EXPECT_EQ(resolved_export_output(u"/"_qs, u"x"_qs, S::master, F::wav, {}), u"/x.wav"_qs);
}

// An empty answer from the lookup moves on to the next candidate, and the temporary folder is the
// last resort. The export folder's own name is added in all three cases.
TEST(ExportNaming, DefaultFolderPrefersMusicThenDownloadsThenTemporary) {
    using L = QStandardPaths::StandardLocation;
    struct Case {
        QString music, downloads, expected;
    };
    const Case cases[] = {
        {u"/m"_qs, u"/d"_qs, u"/m/Velkor Studio Exports"_qs},
        {u""_qs, u"/d"_qs, u"/d/Velkor Studio Exports"_qs},
        {u""_qs, u""_qs, QDir::tempPath() + u"/Velkor Studio Exports"_qs},
    };
    for (const auto& c : cases) {
        // Other locations answer with an empty string, so asking for a different folder would show
        // up as a wrong path.
        auto lookup = [&](L l) {
            return l == QStandardPaths::MusicLocation      ? c.music
                   : l == QStandardPaths::DownloadLocation ? c.downloads
                                                           : QString();
        };
        EXPECT_EQ(default_export_folder(lookup), c.expected);
    }
}

// The platform's own folders: HOME and the user-dirs file pointed into a
// temporary folder. Nothing is created by asking.
TEST(ExportNaming, DefaultFolderFromThePlatformFolders) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The environment belongs to the whole process, so the old values are kept and put back for
    // the tests that run later.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // This folder does not exist yet, so there is no user-dirs file and the music folder falls
    // back to Music under HOME.
    qputenv("XDG_CONFIG_HOME", (home.path() + u"/config"_qs).toUtf8());
    const QString home_music = home.path() + u"/Music"_qs;
    EXPECT_EQ(default_export_folder(), home_music + u"/Velkor Studio Exports"_qs);

    QDir().mkpath(home.path() + u"/config"_qs);
    QFile dirs(home.path() + u"/config/user-dirs.dirs"_qs);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The $HOME is written literally; it is expanded when the file is read, against the HOME set
    // above.
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DOWNLOAD_DIR=\"$HOME/In\"\n");
    dirs.close();
    // The answer changes within one process, so the folder may not be cached after the first call.
    EXPECT_EQ(default_export_folder(), home.path() + u"/Tunes/Velkor Studio Exports"_qs);
    EXPECT_FALSE(QDir(home.path() + u"/Tunes/Velkor Studio Exports"_qs).exists());

    qputenv("HOME", oldHome);
    // qgetenv returns an empty value for an unset variable too, so an empty one is restored by
    // removing it.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(ExportNaming, EnsureFolderMakesParentsAndSwallowsFailure) {
    QTemporaryDir root;
    const QString deep = root.path() + u"/a/b/Velkor Studio Exports"_qs;
    ensure_export_folder(deep);
    EXPECT_TRUE(QDir(deep).exists());
    ensure_export_folder(deep);  // already there: no failure
    // A plain file where the folder should be makes mkpath fail. The call has to return normally,
    // and the file stays what it was.
    QFile blocker(root.path() + u"/file"_qs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ensure_export_folder(root.path() + u"/file"_qs);  // a file in the way: dropped
    EXPECT_FALSE(QDir(root.path() + u"/file"_qs).exists());
}

}  // namespace
}  // namespace velkor::studio
