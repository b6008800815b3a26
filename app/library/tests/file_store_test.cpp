/*
 * Checks which base folder a `FileStore` settles on and what it creates there, by comparing its
 * answers with the disk, the settings and the log lines. Each test makes a rig over a temporary
 * directory, stores a custom path first if the case needs one, and only then builds the store,
 * because the location is chosen and logged during construction. The rig owns the settings and the
 * log the store writes to, so it must outlive the store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "velkor/library/file_store.hpp"

using velkor::foundation::SettingsDefaults;
using velkor::library::FileStore;

namespace {

// `tmp` comes first because the path of `defaults` is built from it, and because members go in
// reverse order the folder is removed last.
struct FileStoreRig {
    QTemporaryDir tmp;
    SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    std::vector<std::string> lines;
    QString defaultDir() const { return tmp.path() + "/AppData/VelkorMusicStudio"; }
    // The log callback captures this rig's address, so the rig must stay where it is while the
    // store may still log.
    FileStore make() {
        return FileStore(defaults, defaultDir(),
                         [this](const std::string& l) { lines.push_back(l); });
    }
};

}  // namespace

TEST(FileStore, WithNoCustomPathTheDefaultFolderAndItsSkeletonAreUsed) {
    FileStoreRig rig;
    FileStore store = rig.make();
    EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
    EXPECT_FALSE(store.customPathMissing());
    // No call has asked for these folders yet, so finding them on disk shows that building the
    // store made them.
    for (const QString& dir : {store.audioDirectory(), store.stagingDirectory(),
                               store.artworkDirectory(), store.stemSessionsDirectory()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_EQ(store.stagingDirectory(), rig.defaultDir() + "/Audio/staging");
    EXPECT_EQ(store.libraryURL(), rig.defaultDir() + "/library.json");
    EXPECT_EQ(store.stemSessionsURL(), rig.defaultDir() + "/stem_sessions.json");
}

TEST(FileStore, CustomLocationFoundOrMissing) {
    struct Case {
        const char* name;
        bool exists;
    };
    for (Case c : {Case{"present", true}, Case{"missing", false}}) {
        SCOPED_TRACE(c.name);
        FileStoreRig rig;
        QString custom = rig.tmp.path() + "/Drive/Music";
        if (c.exists) QDir().mkpath(custom);
        rig.defaults.setValue(FileStore::customPathKey, custom);
        FileStore store = rig.make();
        ASSERT_FALSE(rig.lines.empty());
        if (c.exists) {
            EXPECT_EQ(store.baseDirectory(), custom);
            EXPECT_FALSE(store.customPathMissing());
            EXPECT_FALSE(store.missingCustomPath().has_value());
            EXPECT_EQ(rig.lines.front(),
                      "[FileStore] Using custom library location: " + custom.toStdString());
        } else {
            EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
            EXPECT_TRUE(store.customPathMissing());
            EXPECT_EQ(store.missingCustomPath(), custom);
            // The key stays: the drive may come back.
            EXPECT_EQ(rig.defaults.stringValue(FileStore::customPathKey), custom);
            // The fallback must not create the missing folder: the next start would then find it
            // and take an empty folder for the library.
            EXPECT_FALSE(QFileInfo::exists(custom));
            EXPECT_EQ(rig.lines.front(), "[FileStore] WARNING: Custom library path not found: " +
                                             custom.toStdString() + " — falling back to default");
        }
    }
}

TEST(FileStore, ResetForgetsTheCustomLocationWithoutMovingFiles) {
    FileStoreRig rig;
    // This folder is never created, so the store is already on the default folder before the
    // reset. What the reset changes is the missing flag and the stored key.
    QString custom = rig.tmp.path() + "/Gone";
    rig.defaults.setValue(FileStore::customPathKey, custom);
    FileStore store = rig.make();
    ASSERT_TRUE(store.customPathMissing());
    store.resetToDefaultLocation();
    EXPECT_FALSE(store.customPathMissing());
    EXPECT_FALSE(store.missingCustomPath().has_value());
    EXPECT_FALSE(rig.defaults.contains(FileStore::customPathKey));
    EXPECT_EQ(store.baseDirectory(), rig.defaultDir());
    EXPECT_EQ(rig.lines.back(), "[FileStore] Library location reset to default");
}

TEST(FileStore, StagingFoldersAreNamedByTheUpperCaseIdAndCleanedUp) {
    FileStoreRig rig;
    FileStore store = rig.make();
    QUuid id = QUuid::createUuid();
    QString upper = id.toString(QUuid::WithoutBraces).toUpper();
    QString dir = store.createStagingSessionDirectory(id);
    EXPECT_EQ(dir, store.stagingDirectory() + "/" + upper);
    EXPECT_EQ(store.createStagingSessionDirectory(id), dir);  // twice is fine
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(rig.lines.back(), "[FileStore] Created staging directory: " + upper.toStdString());
    store.cleanupStagingDirectory(id);
    EXPECT_FALSE(QFileInfo::exists(dir));
    store.cleanupStagingDirectory(id);
    // `rfind(text, 0) == 0` means "starts with", which leaves the rest of the message open. The
    // folder is already gone, so the second cleanup logs an error and returns normally.
    EXPECT_EQ(rig.lines.back().rfind("[FileStore] Error cleaning up staging directory: ", 0), 0u);
}
