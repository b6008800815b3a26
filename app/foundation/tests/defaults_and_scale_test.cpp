/*
 * Checks that settings outlive the object that wrote them, that zoom levels map and step as
 * expected, and that changes are announced to listeners. Zoom and notifications go through
 * process-wide objects reached by shared(), so a test installs its own store or disconnects its
 * own lambda before its locals go. Listeners run inside the call that posts, so the checks follow
 * directly without turning an event loop.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/ui_scale.hpp"
#include "velkor/foundation/user_defaults.hpp"

using namespace velkor::foundation;

namespace {
// A fresh settings file installed for one scope. The path is built from the folder, so tmp has to
// be declared first. The destructor body runs before the members go, so the process-wide pointer
// is cleared while the store still exists.
struct InstalledDefaults {
    QTemporaryDir tmp;
    SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    InstalledDefaults() { install_defaults(&defaults); }
    ~InstalledDefaults() { install_defaults(nullptr); }
};
}  // namespace

TEST(UserDefaults, ValuesSurviveTheFileAndReadBackTyped) {
    QTemporaryDir tmp;
    QString path = tmp.path() + "/s.ini";
    {
        // This store is gone before the second one opens the same path, so the reads below depend
        // on what reached the file.
        SettingsDefaults d(path);
        d.setValue("HasLaunchedBefore", true);
        d.setValue("velkor_ui_zoom", 5);
        // The quarter second is exact in a double, so a store that dropped digits when writing
        // would fail the comparison below.
        d.setValue("UpdateChecker.lastCheck", 1.7e9 + 0.25);
        d.setValue("word", "not a number");
    }
    SettingsDefaults d(path);
    EXPECT_TRUE(d.boolValue("HasLaunchedBefore"));
    EXPECT_EQ(d.intValue("velkor_ui_zoom", 3), 5);
    EXPECT_DOUBLE_EQ(d.doubleValue("UpdateChecker.lastCheck"), 1.7e9 + 0.25);
    // Text that is no number gives the caller's fallback, here 3, and not 0.
    EXPECT_EQ(d.intValue("word", 3), 3);
    EXPECT_FALSE(d.boolValue("absent"));
    EXPECT_FALSE(d.stringValue("absent").has_value());
    d.remove("HasLaunchedBefore");
    EXPECT_FALSE(d.contains("HasLaunchedBefore"));
}

TEST(UiScale, LevelsMapToSevenSizesAndAnythingElseToTheDefault) {
    struct Case {
        int level;
        double factor;
    };
    // Levels run from 0 to 6. 7 and -1 lie just outside and get 1.0, the factor of the default
    // level 3.
    for (Case c : {Case{0, 0.82}, Case{3, 1.0}, Case{6, 1.36}, Case{7, 1.0}, Case{-1, 1.0}}) {
        EXPECT_DOUBLE_EQ(UiScale::factorFor(c.level), c.factor) << c.level;
    }
    EXPECT_LT(UiScale::factorFor(2), UiScale::factorFor(3));
    EXPECT_GT(UiScale::factorFor(4), UiScale::factorFor(3));
}

TEST(UiScale, ZoomItemsStayInsideTheRange) {
    struct Case {
        std::optional<int> stored;
        const char* action;
        int expected;
    };
    // With nothing stored the steps start from 3, so "in" gives 4 and "out" gives 2. The range
    // stops a step but does not pull a stored value back: 9 stays 9 on "in" and goes to 8 on
    // "out", not to 6.
    const Case cases[] = {
        {std::nullopt, "in", 4},
        {6, "in", 6},
        {0, "out", 0},
        {5, "in", 6},
        {9, "in", 9},
        {9, "out", 8},
        {0, "actual", 3},
        {6, "actual", 3},
        {std::nullopt, "out", 2},
    };
    for (const Case& c : cases) {
        // The scale object is shared by all the cases, so each one needs its own store or the
        // level of the case before would carry over.
        InstalledDefaults d;
        if (c.stored) d.defaults.setValue(UiScale::key, *c.stored);
        UiScale& s = UiScale::shared();
        std::string a = c.action;
        if (a == "in") s.zoomIn();
        if (a == "out") s.zoomOut();
        if (a == "actual") s.actualSize();
        EXPECT_EQ(s.level(), c.expected) << a << " from " << c.stored.value_or(-100);
        // -100 is a level no case expects, so a step that changed the level without storing it
        // fails here.
        EXPECT_EQ(d.defaults.intValue(UiScale::key, -100), c.expected);
    }
}

TEST(NotificationCenter, EveryListenerHearsThePostedName) {
    QSignalSpy spy(&NotificationCenter::shared(), &NotificationCenter::posted);
    NotificationCenter::shared().post(notification::openSettings);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "OpenSettings");
    EXPECT_TRUE(spy.at(0).at(1).toMap().isEmpty());
    const QUuid id = QUuid::createUuid();
    NotificationCenter::shared().post(notification::publishTrack, {{"trackId", id}});
    ASSERT_EQ(spy.count(), 2);
    const QVariantMap info = spy.at(1).at(1).toMap();
    // The type is checked apart from the value because toUuid() also converts a string, which
    // would hide an id that had been turned into text.
    EXPECT_EQ(info.value("trackId").metaType(), QMetaType::fromType<QUuid>());
    EXPECT_EQ(info.value("trackId").toUuid(), id);
}

TEST(UserDefaults, EveryWriteAndRemovalIsNamed) {
    QTemporaryDir tmp;
    SettingsDefaults d(tmp.path() + "/named.ini");
    std::vector<QString> heard;
    auto c = QObject::connect(&DefaultsChanges::shared(), &DefaultsChanges::changed,
                              [&](const QString& key) { heard.push_back(key); });
    d.setValue("a.key", 1);
    // Writing the same value again is announced again, and so is removing a key that was never
    // set: three calls, three names.
    d.setValue("a.key", 1);
    d.remove("b.key");
    QObject::disconnect(c);
    EXPECT_EQ(heard, (std::vector<QString>{"a.key", "a.key", "b.key"}));
}

TEST(NotificationCenter, KeychainItemsTellOfEveryWriteAfterTheirLockIsFree) {
    InMemorySecretStore store;
    StudioKeychainItem item("com.velkor.test", "notice", &store);
    std::vector<std::optional<std::string>> seen;
    auto c = QObject::connect(
        &NotificationCenter::shared(), &NotificationCenter::posted, [&](const QString& name) {
            // The center carries other names too. Reading the item inside the handler records what
            // a listener would find at that moment: " sk-1 " comes back trimmed, and the deletion
            // as no value.
            if (name == QLatin1String(notification::keychainItemChanged))
                seen.push_back(item.value());  // would deadlock under the lock
        });
    item.set(" sk-1 ");
    item.deleteItem();
    QObject::disconnect(c);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"sk-1", std::nullopt}));
}
