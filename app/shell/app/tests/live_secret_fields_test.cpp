// Under Xvfb with the accessibility bus (run_live_settings.sh): the Settings
// window's "LLM & Models" tab with a cloud key, a custom endpoint's key and
// the generation engine's keys typed, and the "Server Pool" tab's Add Server
// sheet with its key typed. Every password node is read twice, through the
// accessibility interface in this process and by a screen reader's own
// reader over AT-SPI in another; no reading may hold a typed key.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/view/server_pool_presenters.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace secret_fields_live {

// Every field under `from` that masks what is typed, shown or not.
void secret_fields(QQuickItem* from, std::vector<QQuickItem*>& out) {
    if (!from) return;
    const QVariant echo = from->property("echoMode");
    if (echo.isValid() && echo.toInt() != 0) out.push_back(from);  // not TextInput.Normal
    for (QQuickItem* child : from->childItems())
        secret_fields(child, out);
}

// Types `key` into `field` as a person would: focused, one key at a time.
void type_into(QQuickWindow* w, QQuickItem* field, const QString& key) {
    field->forceActiveFocus();
    ASSERT_TRUE(shell_test::spin_until([&] { return field->hasActiveFocus(); }));
    QMetaObject::invokeMethod(field, "selectAll");
    for (const QChar c : key)
        QTest::keyClick(w, c.toLatin1());
    ASSERT_EQ(field->property("text").toString(), key) << field->objectName().toStdString();
}

// What the accessibility interface in this process says of a field.
QStringList in_process(QQuickItem* field) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    if (!a) return {};
    QStringList out{a->text(QAccessible::Name), a->text(QAccessible::Description),
                    a->text(QAccessible::Value)};
    if (QAccessibleTextInterface* t = a->textInterface()) out << t->text(0, t->characterCount());
    return out;
}

// The password nodes as a screen reader reads them over the bus, while this
// process keeps answering on its event loop.
std::optional<QJsonObject> read_at_spi(QByteArray& errors) {
    QProcess reader;
    reader.start("/usr/bin/python3", {QStringLiteral(VELKOR_A11Y_SECRETS_READER),
                                      QString::number(QCoreApplication::applicationPid())});
    if (!shell_test::spin_until([&] { return reader.state() == QProcess::NotRunning; }, 120000)) {
        reader.kill();
        reader.waitForFinished();
        return std::nullopt;
    }
    errors = reader.readAllStandardError();
    const QJsonDocument doc =
        QJsonDocument::fromJson(reader.readAllStandardOutput().trimmed().split('\n').last());
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

// The text of every text-change event sent while `change` runs. The
// recorder stands in for the bus's own handler meanwhile.
QStringList g_event_texts;
void record_text_event(QAccessibleEvent* e) {
    if (e->type() == QAccessible::TextUpdated) {
        auto* u = static_cast<QAccessibleTextUpdateEvent*>(e);
        g_event_texts << u->textInserted() << u->textRemoved();
    } else if (e->type() == QAccessible::TextInserted) {
        g_event_texts << static_cast<QAccessibleTextInsertEvent*>(e)->textInserted();
    } else if (e->type() == QAccessible::TextRemoved) {
        g_event_texts << static_cast<QAccessibleTextRemoveEvent*>(e)->textRemoved();
    }
}
QStringList text_events_during(const std::function<void()>& change) {
    g_event_texts.clear();
    QAccessible::installUpdateHandler(record_text_event);
    change();
    QCoreApplication::processEvents();
    QAccessible::installUpdateHandler(nullptr);
    return g_event_texts;
}

// Each key typed, then every reading of every field, both ways.
void check_no_key_is_read(QQuickWindow* w, const std::vector<QQuickItem*>& fields,
                          const char* where) {
    std::vector<QString> keys;
    for (size_t i = 0; i < fields.size(); ++i) {
        keys.push_back(QStringLiteral("sk-%1-secret-%2").arg(where).arg(i));
        type_into(w, fields[i], keys.back());
        if (::testing::Test::HasFatalFailure()) return;
    }
    QTest::qWait(200);
    auto leaks = [&](const QString& reading) {
        for (const QString& k : keys)
            if (reading.contains(k) || reading.contains("secret")) return true;
        return false;
    };
    for (QQuickItem* f : fields) {
        const QStringList r = in_process(f);
        ASSERT_FALSE(r.isEmpty()) << f->objectName().toStdString();
        EXPECT_FALSE(r[0].isEmpty()) << f->objectName().toStdString() << " has no name";
        for (const QString& s : r)
            EXPECT_FALSE(leaks(s)) << where << " " << f->objectName().toStdString() << ": "
                                   << s.toStdString();
    }
    QByteArray errors;
    // A key set from the store (the field bound to it) sends no event with
    // the key, nor one with the key it replaced.
    for (size_t i = 0; i < fields.size(); ++i)
        for (const QString& t : text_events_during(
                 [&] { fields[i]->setProperty("text", keys[i] + "-stored"); }))
            EXPECT_FALSE(leaks(t)) << where << " text event: " << t.toStdString();
    const auto bus = read_at_spi(errors);
    ASSERT_TRUE(bus.has_value()) << "the AT-SPI reader gave nothing: " << errors.toStdString();
    ASSERT_TRUE((*bus)["app"].toBool()) << "the application is not on the accessibility bus";
    const QJsonArray read = (*bus)["fields"].toArray();
    EXPECT_GE(read.size(), qsizetype(std::count_if(fields.begin(), fields.end(),
                                                   [](QQuickItem* f) { return f->isVisible(); })))
        << where;
    for (const auto& node : read)
        for (const auto& r : node.toObject()["readings"].toArray())
            EXPECT_FALSE(leaks(r.toString())) << where << " over AT-SPI, "
                                              << node.toObject()["name"].toString().toStdString()
                                              << ": " << r.toString().toStdString();
}

}  // namespace secret_fields_live

TEST(LiveSecretFields, NoTypedKeyIsReadBackFromAnyPasswordNode) {
    using namespace secret_fields_live;
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::install_defaults(&defaults);
    defaults.setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    foundation::InMemorySecretStore secrets;
    foundation::KeychainStore::install(&secrets);
    {
        QQmlApplicationEngine engine;
        shell::app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
        // A cloud key first, a custom endpoint's key as the fallback.
        app.llmSettings.setPrimaryProvider(ai_settings::LLMProvider::openai);
        app.llmSettings.setFallbackProvider(ai_settings::LLMProvider::customOpenAI);
        QQuickWindow* w = app.openWindow("settings-window");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        auto* view = w->findChild<QQuickItem*>("settingsView");
        ASSERT_NE(view, nullptr);

        ASSERT_TRUE(shell_test::click_at(shell_test::named(w->contentItem(), "llmModels")));
        ASSERT_TRUE(shell_test::spin_until([&] { return view->property("selectedTab").toInt() == 1; }));
        auto* page = w->findChild<QQuickItem*>("llmModelsPane");
        ASSERT_NE(page, nullptr);
        std::vector<QQuickItem*> fields;
        ASSERT_TRUE(shell_test::spin_until([&] {
            fields.clear();
            secret_fields(page, fields);
            return fields.size() >= 4;
        })) << fields.size() << " password fields on the page";
        std::vector<QQuickItem*> shown;
        for (QQuickItem* f : fields)
            if (f->isVisible()) shown.push_back(f);
        check_no_key_is_read(w, shown, "llm");
        if (HasFatalFailure()) return;

        ASSERT_TRUE(shell_test::click_at(shell_test::named(w->contentItem(), "serverPool")));
        ASSERT_TRUE(shell_test::spin_until([&] { return view->property("selectedTab").toInt() == 4; }));
        auto* pool = w->findChild<QQuickItem*>("serverPoolPane");
        ASSERT_NE(pool, nullptr);
        auto* pane = pool->findChild<generation::view::ServerPoolSettingsPresenter*>();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(shell_test::click_at(shell_test::named(pool, "addServer")));
        ASSERT_TRUE(shell_test::spin_until([&] { return pane->sheetShown(); }));
        QQuickItem* key = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            key = shell_test::named(w->contentItem(), "apiKeyField");
            return key && key->isVisible();
        }));
        check_no_key_is_read(w, {key}, "pool");
    }
    foundation::KeychainStore::install(nullptr);
    foundation::install_defaults(nullptr);
}
