// The cached keychain item over a store that counts its calls.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <functional>

#include <thread>
#include <vector>

#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"

using namespace velkor::foundation;

namespace {

const std::string kSvc = "com.velkor.test", kAcct = "api_key";

struct ItemCase {
    const char* name;
    std::optional<std::string> stored;  // raw bytes before the steps
    std::function<void(StudioKeychainItem&, InMemorySecretStore&)> steps;
    std::optional<std::string> expected;  // value() after the steps
    int reads;                            // store reads over steps and the two final value() calls
    std::optional<std::string> storedAfter;
};

}  // namespace

TEST(StudioKeychainItem, CacheAndStoreAgreeCaseByCase) {
    using Store = InMemorySecretStore;
    using Item = StudioKeychainItem;
    const std::vector<ItemCase> cases = {
        {"two reads of an existing secret read once", "sk-abc", [](Item&, Store&) {}, "sk-abc", 1,
         "sk-abc"},
        {"a missing item reads none once", std::nullopt, [](Item&, Store&) {}, std::nullopt, 1,
         std::nullopt},
        {"a set value is trimmed and answered from the cache", std::nullopt,
         [](Item& i, Store&) { EXPECT_TRUE(i.set("  sk-new\n")); }, "sk-new", 0, "sk-new"},
        {"a blank value deletes the item", "old",
         [](Item& i, Store&) { EXPECT_TRUE(i.set(" \n\t")); }, std::nullopt, 0, std::nullopt},
        {"the empty text deletes the item", "old", [](Item& i, Store&) { EXPECT_TRUE(i.set("")); },
         std::nullopt, 0, std::nullopt},
        {"bytes that are not UTF-8 read as none", std::string("\xff\xfe", 2), [](Item&, Store&) {},
         std::nullopt, 1, std::string("\xff\xfe", 2)},
        {"a failed write keeps the old secret and reads again", "old",
         [](Item& i, Store& s) {
             s.failWrites = 5;
             EXPECT_FALSE(i.set("new"));
             EXPECT_EQ(i.cacheState(), Item::CacheState::unread);
         },
         "old", 1, "old"},
        {"a failed write after a read forgets the cache", "old",
         [](Item& i, Store& s) {
             EXPECT_EQ(i.value(), std::optional<std::string>("old"));
             s.failWrites = 5;
             EXPECT_FALSE(i.set("new"));
         },
         "old", 2, "old"},
        {"a failed delete reads again", "old",
         [](Item& i, Store& s) {
             s.failRemoves = 9;
             EXPECT_FALSE(i.deleteItem());
         },
         "old", 1, "old"},
        {"delete of a missing item counts as done", std::nullopt,
         [](Item& i, Store&) { EXPECT_TRUE(i.deleteItem()); }, std::nullopt, 0, std::nullopt},
        {"a store refusing reads counts as absent until a write", std::nullopt,
         [](Item& i, Store& s) {
             EXPECT_EQ(i.value(), std::nullopt);
             s.items[{kAcct, kSvc}] = "late";  // changed behind the item's back
         },
         std::nullopt, 1, "late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySecretStore store;
        if (c.stored) store.items[{kAcct, kSvc}] = *c.stored;
        StudioKeychainItem item(kSvc, kAcct, &store);
        EXPECT_EQ(store.reads.load(), 0) << "creating an item reads nothing";
        c.steps(item, store);
        EXPECT_EQ(item.value(), c.expected);
        EXPECT_EQ(item.value(), c.expected);
        EXPECT_EQ(store.reads.load(), c.reads);
        EXPECT_EQ(store.raw(kAcct, kSvc), c.storedAfter);
    }
}

TEST(StudioKeychainItem, WritesReplaceInPlaceWithoutDeletingFirst) {
    InMemorySecretStore store;
    StudioKeychainItem item(kSvc, kAcct, &store);
    ASSERT_TRUE(item.set("first"));
    ASSERT_TRUE(item.set("second"));
    EXPECT_EQ(store.removes.load(), 0);
    EXPECT_EQ(store.writes.load(), 2);
    EXPECT_EQ(store.raw(kAcct, kSvc), std::optional<std::string>("second"));
}

TEST(StudioKeychainItem, EightThreadsMixingEndWithTheCacheEqualToTheStore) {
    InMemorySecretStore store;
    StudioKeychainItem item(kSvc, kAcct, &store);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&item, t] {
            for (int i = 0; i < 400; ++i) {
                switch ((i + t) % 4) {
                    case 0:
                        item.set("key-" + std::to_string(t) + "-" + std::to_string(i));
                        break;
                    case 1:
                        item.deleteItem();
                        break;
                    default:
                        (void)item.value();
                        break;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    const auto cached = item.value();
    const int readsBefore = store.reads.load();
    EXPECT_EQ(cached, store.raw(kAcct, kSvc));
    EXPECT_EQ(item.value(), cached);
    EXPECT_EQ(store.reads.load(), readsBefore);
}


namespace {
// How often the item's change was posted while it lives.
struct ChangeCount {
    int posts = 0;
    QMetaObject::Connection c = QObject::connect(
        &NotificationCenter::shared(), &NotificationCenter::posted, [this](const QString& name) {
            if (name == QLatin1String(notification::keychainItemChanged)) ++posts;
        });
    ~ChangeCount() { QObject::disconnect(c); }
};
}  // namespace

// The keyring answers only when the test says so, as a locked keyring whose
// prompt is answered late; what happened meanwhile decides what the late answer may do.
TEST(StudioKeychainItem, ALateReadFillsOnlyACacheNothingSettledMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(StudioKeychainItem&, InMemorySecretStore&)> meanwhile;
        std::optional<std::string> known;  // knownValue() once the late answer has landed
        std::optional<std::string> storedAfter;
        int latePosts;  // changes posted by the late answer itself
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&, auto&) {}, "old", "old", 1},
        {"a key typed", [](auto& i, auto&) { i.set(" typed "); }, "typed", "typed", 0},
        {"a key removed", [](auto& i, auto&) { i.deleteItem(); }, std::nullopt, std::nullopt, 0},
        {"a waiting read of a newer key",
         [](auto& i, auto& s) {
             s.items[{kAcct, kSvc}] = "newer";
             (void)i.value();
         },
         "newer", "newer", 0},
        // A refused write leaves the cache unread; the late answer of the
        // earlier read does not stand in for what the store now holds.
        {"a refused write",
         [](auto& i, auto& s) {
             s.failWrites = 5;
             i.set("typed");
             s.failWrites.reset();
         },
         std::nullopt, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySecretStore store;
        store.items[{kAcct, kSvc}] = "old";
        store.holdReads = true;
        StudioKeychainItem item(kSvc, kAcct, &store);

        EXPECT_EQ(item.knownValue(), std::nullopt);
        EXPECT_TRUE(item.isPending());
        EXPECT_EQ(item.knownValue(), std::nullopt);
        EXPECT_EQ(store.heldReads(), 1u);  // one read under way, however often asked
        EXPECT_EQ(store.reads.load(), 0);

        c.meanwhile(item, store);
        ChangeCount changes;
        store.answerHeldReads();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(changes.posts, c.latePosts);
        EXPECT_FALSE(item.isPending());
        if (item.cacheState() == StudioKeychainItem::CacheState::unread) {
            // Asked again, the item reads what the store holds now.
            EXPECT_EQ(item.knownValue(), std::nullopt);
            store.answerHeldReads();
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(item.knownValue(), c.storedAfter);
        } else {
            EXPECT_EQ(item.knownValue(), c.known);
        }
        EXPECT_EQ(store.raw(kAcct, kSvc), c.storedAfter);
    }
}

// A write that waits on the keyring: the call returns at once, the answer
// lands later, and only if nothing asked or settled after it.
TEST(StudioKeychainItem, AWriteAnsweredLateLandsOnlyIfNothingCameAfterIt) {
    struct Case {
        const char* name;
        bool removal;    // the write asked for is deleteLater(), else setLater(" new ")
        bool readFirst;  // the cache knows the old key before the write
        std::function<void(StudioKeychainItem&, InMemorySecretStore&)> meanwhile;
        bool stored;  // the write's own answer
        std::optional<std::string> known;  // knownValue() once every answer has landed
        std::optional<std::string> storedAfter;
    };
    const std::vector<Case> cases = {
        {"nothing", false, true, [](auto&, auto&) {}, true, "new", "new"},
        {"a later write", false, true, [](auto& i, auto&) { (void)i.setLater("newer"); }, true,
         "newer", "newer"},
        // The read was asked before the write: its answer is the old key.
        {"a read begun before", false, false, [](auto&, auto& s) { s.answerHeldReads(); }, true,
         "new", "new"},
        {"a refused write", false, true, [](auto&, auto& s) { s.failWrites = 5; }, false,
         std::nullopt, "old"},
        {"a removal, nothing", true, true, [](auto&, auto&) {}, true, std::nullopt, std::nullopt},
        {"a removal, then a write", true, true, [](auto& i, auto&) { (void)i.setLater("newer"); },
         true, "newer", "newer"},
        {"a removal after a read begun before", true, false,
         [](auto&, auto& s) { s.answerHeldReads(); }, true, std::nullopt, std::nullopt},
        {"a refused removal", true, true, [](auto&, auto& s) { s.failRemoves = 5; }, false,
         std::nullopt, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySecretStore store;
        store.items[{kAcct, kSvc}] = "old";
        StudioKeychainItem item(kSvc, kAcct, &store);
        if (c.readFirst) {
            EXPECT_EQ(item.value(), "old");
        } else {
            store.holdReads = true;
            EXPECT_EQ(item.knownValue(), std::nullopt);
        }
        store.holdWrites = true;
        QFuture<bool> write = c.removal ? item.deleteLater() : item.setLater(" new \n");
        EXPECT_FALSE(write.isFinished());
        EXPECT_EQ(store.writes.load() + store.removes.load(), 0);
        EXPECT_EQ(store.raw(kAcct, kSvc), "old");
        c.meanwhile(item, store);
        store.answerHeldWrites();
        store.failWrites.reset();
        store.failRemoves.reset();
        store.holdReads = false;
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(write.isFinished());
        EXPECT_EQ(write.result(), c.stored);
        if (item.cacheState() == StudioKeychainItem::CacheState::unread) {
            // A refusal leaves the cache unread: the next look asks the store.
            EXPECT_EQ(item.knownValue(), std::nullopt);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(item.knownValue(), c.storedAfter);
        } else {
            EXPECT_EQ(item.knownValue(), c.known);
        }
        EXPECT_EQ(store.raw(kAcct, kSvc), c.storedAfter);
    }
    // A blank value is refused without asking the store.
    InMemorySecretStore store;
    StudioKeychainItem item(kSvc, kAcct, &store);
    QFuture<bool> blank = item.setLater(" \n");
    ASSERT_TRUE(blank.isFinished());
    EXPECT_FALSE(blank.result());
    EXPECT_EQ(store.writes.load(), 0);
}

// What a caller waiting for the key gets: never an answer inside the call
// unless the cache already knows, and whatever settled the cache first.
TEST(StudioKeychainItem, AWaitedValueFinishesWithWhatSettlesTheCache) {
    struct Case {
        const char* name;
        bool readFirst;  // the cache knows the key before the wait begins
        std::function<void(StudioKeychainItem&, InMemorySecretStore&)> meanwhile;
        std::optional<std::string> result;
        int heldAfter;  // reads still waiting on the keyring once the wait began
    };
    const std::vector<Case> cases = {
        {"a known key at once", true, [](auto&, auto&) {}, "old", 0},
        {"the late answer", false, [](auto&, auto&) {}, "old", 1},
        {"a key typed meanwhile", false, [](auto& i, auto&) { i.set(" typed "); }, "typed", 1},
        {"a key removed meanwhile", false, [](auto& i, auto&) { i.deleteItem(); }, std::nullopt, 1},
        {"a waiting read meanwhile", false,
         [](auto& i, auto& s) {
             s.items[{kAcct, kSvc}] = "newer";
             (void)i.value();
         },
         "newer", 1},
        // The refused write leaves the cache unread: the item asks again and
        // the wait ends with what the store then holds, not the first answer.
        {"a refused write meanwhile", false,
         [](auto& i, auto& s) {
             s.failWrites = 5;
             i.set("typed");
             s.failWrites.reset();
             s.items[{kAcct, kSvc}] = "kept";
         },
         "kept", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySecretStore store;
        store.items[{kAcct, kSvc}] = "old";
        StudioKeychainItem item(kSvc, kAcct, &store);
        if (c.readFirst) (void)item.value();
        store.holdReads = true;

        QFuture<std::optional<std::string>> waited = item.valueLater();
        EXPECT_EQ(waited.isFinished(), c.readFirst);
        c.meanwhile(item, store);
        EXPECT_EQ(int(store.heldReads()), c.heldAfter);
        // Every read answers as the store now stands, the late ones included.
        for (int round = 0; round < 3 && !waited.isFinished(); ++round) {
            store.answerHeldReads();
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_TRUE(waited.isFinished());
        ASSERT_EQ(waited.resultCount(), 1);
        EXPECT_EQ(waited.result(), c.result);
        store.answerHeldReads();  // a late answer after the wait changes nothing
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(item.knownValue(), c.result);
    }
}

// A wait outlives the item: the answer lands in the shared cache and ends it.
TEST(StudioKeychainItem, AWaitForAnItemAlreadyGoneStillEnds) {
    InMemorySecretStore store;
    store.items[{kAcct, kSvc}] = "key";
    store.holdReads = true;
    QFuture<std::optional<std::string>> waited;
    {
        StudioKeychainItem item(kSvc, kAcct, &store);
        waited = item.valueLater();
    }
    EXPECT_FALSE(waited.isFinished());
    store.answerHeldReads();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(waited.isFinished());
    EXPECT_EQ(waited.result(), std::optional<std::string>("key"));
}

TEST(StudioKeychainItem, ALateReadNeverAnswersInsideTheCallAndAFailureReadsAsNone) {
    InMemorySecretStore store;
    store.items[{kAcct, kSvc}] = "key";
    StudioKeychainItem item(kSvc, kAcct, &store);
    EXPECT_EQ(item.knownValue(), std::nullopt);  // the store answered, but later
    EXPECT_TRUE(item.isPending());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(item.knownValue(), std::optional<std::string>("key"));
    EXPECT_EQ(item.value(), std::optional<std::string>("key"));
    EXPECT_EQ(store.reads.load(), 1);

    InMemorySecretStore failing;
    failing.failReadsOf[kAcct] = 7;
    StudioKeychainItem other(kSvc, kAcct, &failing);
    other.readLater();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(other.cacheState(), StudioKeychainItem::CacheState::absent);
}

TEST(StudioKeychainItem, AnAnswerForAnItemAlreadyGoneTouchesOnlyItsOwnCache) {
    InMemorySecretStore store;
    store.items[{kAcct, kSvc}] = "key";
    store.holdReads = true;
    {
        StudioKeychainItem item(kSvc, kAcct, &store);
        item.readLater();
    }
    ChangeCount changes;
    store.answerHeldReads();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changes.posts, 1);  // the cache outlived the item; nothing touched freed memory
}

// Runs under its own session bus with an unlocked keyring (see CMakeLists).
TEST(LiveKeychainItem, ANewItemReadsTheStoredValueAndTheKeyringHoldsOneItem) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    QtKeychainSecretStore store;
    const std::string service = "velkor-item-test-service";
    {
        StudioKeychainItem writer(service, kAcct, &store);
        ASSERT_TRUE(writer.set("  first  "));
        ASSERT_TRUE(writer.set("second\n"));
    }
    StudioKeychainItem reader(service, kAcct, &store);
    EXPECT_EQ(reader.value(), std::optional<std::string>("second"));
    QProcess search;
    search.start("secret-tool", {"search", "--all", "server", QString::fromStdString(service)});
    ASSERT_TRUE(search.waitForFinished(30000));
    const QString out =
        QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
    EXPECT_TRUE(out.contains("secret = second")) << out.toStdString();
    EXPECT_EQ(out.count("[/"), 1) << out.toStdString();
    EXPECT_TRUE(reader.deleteItem());
    StudioKeychainItem after(service, kAcct, &store);
    EXPECT_EQ(after.value(), std::nullopt);
}

// Runs under live_keychain_locked.sh: the keyring holds this item but is locked, and
// its unlock prompt is never answered, so a read that waited would wait for ever.
TEST(LiveLockedKeychain, AnItemAsksWithoutWaitingAndStaysPendingWhileTheKeyringIsLocked) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    QtKeychainSecretStore store;
    StudioKeychainItem item("velkor-locked-test", kAcct, &store);
    EXPECT_EQ(item.knownValue(), std::nullopt);
    EXPECT_TRUE(item.isPending());
    ChangeCount changes;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(item.isPending());
    EXPECT_EQ(changes.posts, 0);
    EXPECT_EQ(item.knownValue(), std::nullopt);
}
