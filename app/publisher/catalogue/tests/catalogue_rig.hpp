#pragma once
// The Catalogue section's presenter over the real publisher store, the real
// bridge and the scripted back-end double, with a real library in a
// temporary data folder, a fixed moment and locale, every URL the section
// would open recorded instead of opened; and the offscreen window the QML
// tests show the section's views in.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account_rig.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue::testing {

using foundation_testing::click_where_shown;
using publisher::testing::AccountRig;

// One catalogue entry as the back end sends it.
inline nlohmann::json siteEntry(const std::string& id, const std::string& title,
                                nlohmann::json more = nlohmann::json::object()) {
    nlohmann::json t = {{"track_id", id}, {"title", title}, {"artist", "Ada"}};
    for (const auto& [k, v] : more.items())
        t[k] = v;
    return t;
}

// A "fetch_catalogue" answer holding these entries and this total.
inline std::string catalogueAnswer(const nlohmann::json& entries, int total,
                                   const std::string& extra = "") {
    return "on fetch_catalogue result " +
           nlohmann::json{{"data", {{"tracks", entries}, {"total", total}}}}.dump() + "\n" + extra;
}

// `n` entries "t0".."t(n-1)" by three artists, each in one of two albums.
inline nlohmann::json manyEntries(int n) {
    nlohmann::json out = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        out.push_back(siteEntry("t" + std::to_string(i), "Track " + std::to_string(i),
                                {{"artist", "Artist " + std::to_string(i % 3)},
                                 {"album", i % 2 ? "Second" : "First"},
                                 {"genre", i % 4 ? "Ambient" : "Rock"},
                                 {"play_count", (i * 7) % 50}}));
    return out;
}

inline const char* const kNoProfiles =
    R"(on list_artist_profiles result {"data":{"profiles":[],"maxArtists":5}})"
    "\n";

struct CatalogueRig : AccountRig {
    library::FileStore files{defaults, home.path() + "/Data", [](const std::string&) {}};
    library::LibraryStore lib{files, clock, [](const std::string&) {}};
    std::vector<QUrl> opened;
    std::unique_ptr<CataloguePresenter> presenter;

    explicit CatalogueRig(const std::string& scenario, bool signedIn = true)
        : AccountRig(scenario) {
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        if (signedIn) signIn();
        presenter = std::make_unique<CataloguePresenter>();
        presenter->setClockForTesting(
            [] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0), QTimeZone::utc()); },
            QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
        presenter->setStore(store.get());
        presenter->setBackend(vm.get());
        presenter->setLibrary(&lib);
    }
    ~CatalogueRig() {
        presenter.reset();
        foundation::install_url_opener({});
        store.reset();
    }
    std::size_t sent(const std::string& method) const {
        const auto m = methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    // The catalogue and profile requests, in the order sent.
    std::vector<std::string> siteCalls() const {
        std::vector<std::string> out;
        for (const auto& m : methods())
            if (m != "__release") out.push_back(m);
        return out;
    }
    // Fetches through the store and waits until it has ended.
    void fetch() { finish(store->fetchCatalogue(vm.get(), &lib)); }
    void release() { vm->call("__release", std::nullopt, 30); }
    std::vector<std::string> heldIds() const {
        std::vector<std::string> out;
        for (const auto& t : store->catalogueTracks())
            out.push_back(t.trackId);
        return out;
    }
};

// The first item of that object name in `from`'s tree, depth first.
inline QQuickItem* catalogueItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = catalogueItemNamed(child, name)) return hit;
    return nullptr;
}

// A window made from QML text offscreen, every Qt warning while it lives a
// failure. Declared after the rig whose objects it shows, so it goes first.
struct CatalogueQmlWindow {
    QtMessageHandler previous = qInstallMessageHandler(foundation_testing::qml_warning_trap);
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    CatalogueQmlWindow() { engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports")); }
    ~CatalogueQmlWindow() {
        window.reset();
        qInstallMessageHandler(previous);
    }
    CatalogueQmlWindow(const CatalogueQmlWindow&) = delete;
    CatalogueQmlWindow& operator=(const CatalogueQmlWindow&) = delete;

    // Makes the window of `qml` with these initial properties and shows it;
    // `beforeShow` runs once it is made.
    void open(const char* qml, const char* url, const QVariantMap& properties,
              const std::function<void()>& beforeShow = {}) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QString::fromUtf8(url)));
        QObject* made = component.createWithInitialProperties(properties);
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        if (!window) return;
        if (beforeShow) beforeShow();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QQuickItem* find(const QString& name) const {
        return window ? catalogueItemNamed(window->contentItem(), name) : nullptr;
    }
};

// The three objects a `CatalogueView` is handed, as initial properties
// "store", "library" and "bridge".
template <class Rig>
QVariantMap catalogueSectionProperties(Rig& rig, QVariantMap more = {}) {
    more.insert("store", QVariant::fromValue<QObject*>(rig.store.get()));
    more.insert("library", QVariant::fromValue<QObject*>(&rig.lib));
    more.insert("bridge", QVariant::fromValue<QObject*>(rig.vm.get()));
    return more;
}

}  // namespace velkor::publisher::catalogue::testing
