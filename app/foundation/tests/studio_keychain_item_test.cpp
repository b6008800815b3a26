// The cached keychain item over a store that counts its calls.

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <functional>

#include <thread>
#include <vector>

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
