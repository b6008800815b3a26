// A picture of the "Library Organization" sheet for review, over a real
// store in a data folder of this run with a small library (Nova: Live, none
// and an empty album; Echo; a song without an artist), the given artist
// chosen. `velkor_library_organizer_shot out.png [artist [width height]]`
// (run under Xvfb with a screen of that size; no artist chosen for "").
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library/view/artist_album_manager_presenter.hpp"

// Writes a small library file into a temporary folder, loads it through the store, shows the sheet
// in a QML window over that store and saves one grab of the window as the picture. The plugins are
// imported by name because statically linked QML modules are otherwise not registered with the
// engine. The exit code is 2 without an output path, 1 when a checked step fails, and 0 once the
// picture is saved and its path printed.
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)

using namespace velkor;

namespace {

// An album of nullopt and one of "" stay different cases here. The audio file name is only derived
// from the title; no such file is made.
library::Track shotRecord(const char* title, std::optional<std::string> artist,
                          std::optional<std::string> album) {
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = std::string(title) + ".wav";
    t.duration = 180;
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [artist [width height]]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString artist = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Nova");
    // Width and height count only as a pair: with a width alone, both keep their defaults.
    const int width = argc > 4 ? std::atoi(argv[3]) : 1280;
    const int height = argc > 4 ? std::atoi(argv[4]) : 800;

    // Declared first and so destroyed last: the folder is removed after the store and the settings
    // that use it are gone.
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults(tmp.path() + "/settings.ini");
    library::FileStore files(defaults, tmp.path() + "/Data");
    foundation::RealScheduler clock;
    library::LibraryStore store(files, clock);
    const std::vector<library::Track> tracks{
        shotRecord("One", "Nova", "Live"), shotRecord("Two", "Nova", std::nullopt),
        shotRecord("Three", "Nova", ""), shotRecord("Four", "Echo", std::nullopt),
        shotRecord("Five", std::nullopt, std::nullopt)};
    // Opening a file for writing does not create its folder, so that is made first.
    QDir().mkpath(QFileInfo(files.libraryURL()).path());
    QFile f(files.libraryURL());
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
    // Closing flushes the buffered bytes, so that load() reads the whole file.
    f.close();
    store.load();

    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\n"
              "ApplicationWindow { id: win; visible: true\n"
              " required property LibraryStore library\n"
              " property alias sheet: sheet\n"
              " ArtistAlbumManagerView { id: sheet; library: win.library }\n}\n",
              QUrl("qrc:/organizer_shot.qml"));
    // The library is a required property and must be given at creation. A failure leaves the
    // pointer null, and the component's error is printed.
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(
        c.createWithInitialProperties({{"library", QVariant::fromValue(&store)}})));
    if (!w) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 1;
    }
    w->setGeometry(0, 0, width, height);
    if (!QTest::qWaitForWindowExposed(w.get(), 30000)) return 1;
    QObject* sheet = w->property("sheet").value<QObject*>();
    QMetaObject::invokeMethod(sheet, "open");
    auto* p = qobject_cast<library::view::ArtistAlbumManagerPresenter*>(
        sheet->property("p").value<QObject*>());
    // Selected after the sheet is opened; an empty name leaves no artist chosen.
    if (p && !artist.isEmpty()) p->selectArtist(artist);
    // Keeps the event loop running for half a second, so that the opening and the selection can be
    // drawn before the grab.
    QTest::qWait(500);
    // The image format follows from the output name's suffix, and a failed save ends with code 1.
    if (!w->grabWindow().save(out)) return 1;
    std::printf("%s\n", qPrintable(out));
    return 0;
}
