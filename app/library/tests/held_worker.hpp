#pragma once
// The library store's worker thread held by the import's probe of a pipe
// named like a song, until `release`: what is asked of the worker meanwhile
// waits, while the event loop turns.

#include <gtest/gtest.h>

#include <QFile>
#include <QFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "library_files_rig.hpp"
#include "velkor/library/library_store.hpp"

struct HeldWorker {
    velkor::library::LibraryStore& store;
    QString pipe;
    int writer = -1;
    QFuture<std::vector<velkor::library::Track>> import;

    HeldWorker(velkor::library::LibraryStore& s, const QString& audioDirectory)
        : store(s), pipe(audioDirectory + "/held.wav") {
        EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        import = store.importMissingFiles();
        // A writer opens without waiting only once the probe has the pipe open
        // for reading; it then waits for bytes that never come.
        EXPECT_TRUE(library_files_rig::spinUntil([&] {
            writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0;
        }));
    }
    void release() {
        if (writer < 0) return;
        ::close(writer);
        writer = -1;
        EXPECT_TRUE(library_files_rig::spinUntil([&] { return import.isFinished(); }));
        QFile::remove(pipe);
    }
    ~HeldWorker() { release(); }
};
