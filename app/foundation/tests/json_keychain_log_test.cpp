/*
 * Exercises JSON decoding, the keychain stores and the log through their public calls. JSON texts
 * go through decode, encode and read_json, and the results are compared as values or with
 * nlohmann's own parse. The in-memory keychain tests install a store that lives on the test's
 * stack, so each ends by installing null before that store is destroyed. The live test talks to
 * the desktop's secret service directly and is skipped when no session bus is set.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cmath>
#include <string>
#include <vector>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/json_value.hpp"
#include "velkor/foundation/keychain_store.hpp"

using namespace velkor::foundation;

namespace {
// The stored text, none, or "<error N>" when the store failed.
std::optional<std::string> secretOf(
    const std::expected<std::optional<std::string>, KeychainError>& r) {
    // A failure becomes a text that no test stores, so one comparison tells it apart from a
    // missing item, which stays an empty optional.
    if (!r) return "<error " + std::to_string(r.error().code) + ">";
    return *r;
}
}  // namespace

TEST(JSONValue, DecodesByTheFixedOrderAndKeepsNulls) {
    auto v = JSONValue::decode(R"({"a": null, "b": [1, "1", true]})");
    ASSERT_TRUE(v.has_value()) << v.error();
    // Numbers are built as doubles: the 1 in the text must come back equal to 1.0, while "1" stays
    // a string.
    JSONValue expected(JSONValue::Object{
        {"a", JSONValue::Null{}},
        {"b", JSONValue::Array{JSONValue(1.0), JSONValue("1"), JSONValue(true)}}});
    EXPECT_EQ(*v, expected);
    // std::get throws on the wrong alternative and at() on a missing key, so a wrong shape fails
    // here before b is indexed.
    const auto& b = std::get<JSONValue::Array>(std::get<JSONValue::Object>(v->value).at("b").value);
    EXPECT_TRUE(std::holds_alternative<bool>(b[2].value));  // true is never a number
    // A null member must be written out, not dropped; the search also expects no space after the
    // colon.
    EXPECT_NE(v->encode().find("\"a\":null"), std::string::npos);
}

TEST(JSONValue, EqualityIsStructural) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Member order does not count but array order does, and a key holding null differs from an
    // absent key.
    const Case cases[] = {
        {"1", "1.0", true},        {R"({"x":1,"y":[2,3]})", R"({"y":[2,3],"x":1})", true},
        {"[1,2]", "[2,1]", false}, {"0", "-0", true},
        {"\"1\"", "1", false},     {"true", "1", false},
        {"null", "false", false},  {R"({"x":null})", "{}", false},
    };
    for (const Case& c : cases) {
        auto a = JSONValue::decode(c.a), b = JSONValue::decode(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(*a == *b, c.equal) << c.a << " vs " << c.b;
    }
    // NaN never equals itself, so two values built alike from it still compare unequal.
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
}

TEST(JSONValue, EncodeThenDecodeGivesAnEqualValue) {
    for (const char* text : {R"({"k":[1.5,-2,"s",false,null,{"n":{}}]})", "[]", "\"x\"", "3e5"}) {
        auto v = JSONValue::decode(text);
        ASSERT_TRUE(v) << text;
        // The values are compared, not the texts, since 3e5 may be written back in another form
        // and still be the same number.
        auto again = JSONValue::decode(v->encode());
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *v) << text;
    }
    EXPECT_FALSE(JSONValue::decode("{bad").has_value());
}

namespace {
// Wraps a 0 in exactly depth containers: depth 2 with objects gives {"k":{"k":0}}. The number
// itself adds no level, so nested(kMaxJsonDepth, ...) sits right at the limit.
std::string nested(std::size_t depth, bool objects) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i)
        out += objects ? "{\"k\":" : "[";
    out += "0";
    out.append(depth, objects ? '}' : ']');
    return out;
}
}  // namespace

TEST(JSONRead, NestingPastTheLimitIsRefusedWhileRead) {
    struct Case {
        std::string name, text;
        bool reads;
    };
    // The wide case closes a small array before going deep, so depth must be followed past
    // finished siblings. In the string case an escaped quote comes before "]]": taking it for the
    // end of the string would count those brackets as structure.
    const std::vector<Case> cases = {
        {"arrays at the limit", nested(kMaxJsonDepth, false), true},
        {"objects at the limit", nested(kMaxJsonDepth, true), true},
        {"one past", nested(kMaxJsonDepth + 1, false), false},
        {"100,000 arrays", nested(100'000, false), false},
        {"100,000 objects", nested(100'000, true), false},
        {"deep inside a wide document", "[1,{\"a\":[]}," + nested(100'000, true) + "]", false},
        {"brackets inside strings count for nothing", "[\"" + std::string(1000, '[') + "\\\"]]\"]",
         true},
    };
    for (const auto& c : cases) {
        const auto read = read_json(c.text);
        EXPECT_EQ(read.has_value(), c.reads) << c.name;
        // The depth check on its own must give the same verdict as the full read.
        EXPECT_EQ(json_depth_within(c.text), c.reads) << c.name;
        if (!c.reads) {
            EXPECT_EQ(read.error().kind, JsonReadError::Kind::TooDeep) << c.name;
            // decode reports excess depth with the general message; only read_json tells the kind.
            EXPECT_EQ(JSONValue::decode(c.text).error(), "The data is not valid JSON.") << c.name;
        } else {
            EXPECT_TRUE(JSONValue::decode(c.text)) << c.name;
        }
    }
    // Otherwise it reads as nlohmann's own parse does.
    for (const char* text : {R"({"a":1,"a":2})", "-0", "1e400", "[1,]", "{} x", "\"\xff\"",
                             R"({"n":18446744073709551615,"f":2.50})", " [true] "}) {
        const auto read = read_json(text);
        // With exceptions off, nlohmann answers bad text with a discarded value, which is matched
        // here against read_json's error.
        const auto plain = nlohmann::json::parse(text, nullptr, false);
        ASSERT_EQ(read.has_value(), !plain.is_discarded()) << text;
        if (read) {
            EXPECT_EQ(*read, plain) << text;
            // nlohmann's equality compares integers and floats by value, so the dumps are compared
            // too, to catch a number read as the other kind.
            EXPECT_EQ(read->dump(), plain.dump()) << text;
        }
    }
}

TEST(KeychainStore, MissingItemsAndEmptyTexts) {
    InMemorySecretStore store;
    KeychainStore::install(&store);
    EXPECT_EQ(secretOf(KeychainStore::get("acct", "svc")), std::optional<std::string>{});
    // Removing an item that does not exist counts as success.
    EXPECT_TRUE(KeychainStore::remove("acct", "svc").has_value());
    ASSERT_TRUE(KeychainStore::set("", "acct", "svc").has_value());
    // An empty text is a stored item, distinct from no item at all.
    EXPECT_EQ(secretOf(KeychainStore::get("acct", "svc")), std::optional<std::string>(""));
    ASSERT_TRUE(KeychainStore::set("second", "acct", "svc").has_value());
    EXPECT_EQ(secretOf(KeychainStore::get("acct", "svc")), std::optional<std::string>("second"));
    EXPECT_EQ(store.items.size(), 1u);
    // Bytes that are not UTF-8 read as no item, not as an error.
    store.items[{"raw", "svc"}] = std::string("\xff\xfe", 2);
    EXPECT_EQ(secretOf(KeychainStore::get("raw", "svc")), std::optional<std::string>{});
    KeychainStore::install(nullptr);
}

TEST(KeychainStore, AFailedWriteKeepsTheEarlierValue) {
    InMemorySecretStore store;
    KeychainStore::install(&store);
    ASSERT_TRUE(KeychainStore::set("old-token", "acct", "svc").has_value());
    // The number set here is the code that the refused write reports below; reads go on working.
    store.failWrites = 5;
    auto r = KeychainStore::set("new-token", "acct", "svc");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, 5);
    EXPECT_EQ(secretOf(KeychainStore::get("acct", "svc")), std::optional<std::string>("old-token"));
    KeychainStore::install(nullptr);
}

TEST(AppLog, OneTaggedLinePerMessageEvaluatedOnce) {
    std::vector<std::string> lines;
    install_log_sink([&](const std::string& l) { lines.push_back(l); });
    int made = 0;
    // The message is passed as a callable, and the counter shows that it is built just once.
    AppLog::info([&] {
        ++made;
        return std::string("started");
    });
    AppLog::error("broke");
    // The sink refers to the local vector, so it is taken out before the vector goes.
    install_log_sink({});
    EXPECT_EQ(made, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"[INFO] started", "[ERROR] broke"}));
}

// Runs under its own session bus with an unlocked keyring (see CMakeLists).
TEST(LiveKeychain, TheDesktopSecretServiceStoresReplacesAndRemoves) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    QtKeychainSecretStore store;
    const std::string account = "velkor-test-account", service = "velkor-test-service";
    // Clears what an interrupted earlier run may have left, so the next read starts from no item.
    ASSERT_TRUE(store.remove(account, service).has_value());
    EXPECT_EQ(secretOf(store.get(account, service)), std::optional<std::string>{});
    ASSERT_TRUE(store.set("first", account, service).has_value());
    ASSERT_TRUE(store.set("second", account, service).has_value());
    EXPECT_EQ(secretOf(store.get(account, service)), std::optional<std::string>("second"));
    QProcess search;
    // Looks from outside the store, and with --all, so a second item under the same service would
    // show.
    search.start("secret-tool", {"search", "--all", "server", QString::fromStdString(service)});
    ASSERT_TRUE(search.waitForFinished(30000));
    // The streams are joined so the checks do not depend on which one carries which part.
    QString out = QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
    EXPECT_TRUE(out.contains("secret = second")) << out.toStdString();
    EXPECT_EQ(out.count("[/"), 1) << out.toStdString();  // one item, replaced in place
    ASSERT_TRUE(store.remove(account, service).has_value());
    EXPECT_EQ(secretOf(store.get(account, service)), std::optional<std::string>{});
    // The same without waiting: each answer comes later on the application's
    // thread, in the order asked.
    std::vector<std::string> answers;
    store.setLater("third", account, service,
                   [&](KeychainWrite r) { answers.push_back(r ? "stored" : "refused"); });
    // The read already sees the queued write, although its answer has not been delivered yet.
    EXPECT_EQ(secretOf(store.get(account, service)), std::optional<std::string>("third"));
    store.removeLater(account, service,
                      [&](KeychainWrite r) { answers.push_back(r ? "removed" : "kept"); });
    EXPECT_TRUE(answers.empty());
    QDeadlineTimer patience(60000);
    // The answers arrive through the event loop, so it has to be turned here; the deadline keeps a
    // lost answer from hanging the run.
    while (answers.size() < 2 && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answers, (std::vector<std::string>{"stored", "removed"}));
    EXPECT_EQ(secretOf(store.get(account, service)), std::optional<std::string>{});
}
