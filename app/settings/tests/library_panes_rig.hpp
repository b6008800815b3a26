/*
 * Gives the pane tests a throwaway library on disk. The constructor installs the defaults, then
 * start() builds the file store and the library store on top of it and loads. Calling start()
 * again reopens the same home with the same settings, as a relaunch would. Worker answers arrive
 * through the event loop, so a test calls settle() before it checks what a worker produced.
 */
#pragma once
// The real library and file store over a temporary home, the process-wide
// defaults installed from it, and the library's debounce on a virtual clock.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/settings/library_workers.hpp"

namespace settings_test {

namespace foundation = velkor::foundation;
namespace library = velkor::library;

inline void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline library::Track track(const std::string& title) {
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = title + ".wav";
    t.duration = 1;
    return t;
}

struct LibraryRig {
    // Declared first, so it is destroyed last: the settings file and the default library folder
    // both lie inside it.
    QTemporaryDir home;
    foundation::SettingsDefaults defaults{home.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<library::LibraryStore> store;

    LibraryRig() {
        foundation::install_defaults(&defaults);
        start();
    }
    ~LibraryRig() {
        settle();
        store.reset();
        foundation::install_defaults(nullptr);
    }
    QString defaultDir() const { return home.path() + "/share/VelkorMusicStudio"; }
    void start() {
        // The old library store goes before its file store is replaced, because it was built on
        // that object.
        store.reset();
        files =
            std::make_unique<library::FileStore>(defaults, defaultDir(), [](const std::string&) {});
        store = std::make_unique<library::LibraryStore>(*files, clock, [](const std::string&) {});
        store->load();
    }
    // Both workers idle and their answers delivered on the GUI thread.
    void settle() {
        velkor::settings::waitForLibraryWork(velkor::settings::LibraryWorker::relocate);
        velkor::settings::waitForLibraryWork(velkor::settings::LibraryWorker::size);
        // More than one pass, because handling one delivered answer can post further events.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

}  // namespace settings_test
