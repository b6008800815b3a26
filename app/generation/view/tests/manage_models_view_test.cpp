// The "Models" page offscreen over real stores: every QML warning is a
// failure; the placeholder, the sections, a row's buttons, the confirmation
// alerts and the result banner, and the downloading state.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "models_page_rig.hpp"

namespace velkor::generation::view {
namespace {

using namespace models_page_test;

// Searches depth first and returns the first match, or null. It follows childItems(), the visual
// tree, which also reaches items whose QObject parent lies elsewhere, such as the delegates that
// make up the rows.
QQuickItem* view_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = view_item_named(child, name)) return found;
    return nullptr;
}

// Popups live in the window's overlay, not under the page.
QObject* popup_named(QQuickItem* root, const QString& name) {
    // A popup is not a QQuickItem and so never appears among childItems(). The QObject tree does
    // lead to it from the page.
    return root->findChild<QObject*>(name);
}

// The view is declared after the rig and so is destroyed before it. The root item is created
// without a parent, and the fixture deletes it.
struct ModelsPageView : ::testing::Test {
    Rig rig;
    QQuickView view;
    QQuickItem* root = nullptr;

    // The page's QML creates its own presenter, so the rig can reach it only through the default
    // seams. They must be in place before load().
    void SetUp() override { ManageModelsPresenter::installDefaultSeams(&rig.seams); }
    void TearDown() override {
        // The order matters: the page goes while the engine and the seams still exist, then
        // objects waiting on deleteLater() are flushed, as no event loop will do it, and only then
        // are the default seams withdrawn.
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ManageModelsPresenter::installDefaultSeams(nullptr);
    }
    void load() {
        view.engine()->rootContext();
        view.resize(1000, 860);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Generation.View
Item {
    width: 1000
    height: 860
    required property QtObject llm
    ManageModelsView { objectName: "page"; anchors.fill: parent; settings: parent.llm }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/models_page_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // A required property must have its value at creation, so the settings are passed in here
        // and not set afterwards.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"llm", QVariant::fromValue<QObject*>(&rig.settings)}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        // Hands the view an item that already exists; loading from a source would leave no chance
        // to pass the settings object.
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settle();
    }
    // Handling one event can post others, and layout happens when a frame is made. A few rounds of
    // events, each with a grabbed frame, let bindings, delegates and popups come to rest before
    // anything is checked.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    QQuickItem* at(const QString& name) { return view_item_named(root, name); }
    // isVisible() is false as well when a parent is hidden. A name that is not found also reads as
    // not shown, so this covers rows never created and rows merely hidden.
    bool shown(const QString& name) {
        QQuickItem* i = at(name);
        return i && i->isVisible();
    }
    QString text(const QString& name) {
        QQuickItem* i = at(name);
        return i ? i->property("text").toString() : "<missing " + name + ">";
    }
    // Emits the clicked signal directly, with no mouse event. That would work even on a hidden or
    // disabled button, so both states are checked first. A failed ASSERT leaves only this
    // function, not the calling test.
    void click(QObject* it, const QString& name) {
        ASSERT_TRUE(it) << name.toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(it))
            ASSERT_TRUE(item->isVisible() && item->isEnabled()) << name.toStdString();
        QMetaObject::invokeMethod(it, "clicked");
        settle();
    }
    void click(const QString& name) { click(at(name), name); }
    QQuickItem* dialogButton(const char* name) {
        // The footer's buttons are items of the dialog's own tree.
        return root->window() ? view_item_named(root->window()->contentItem(), name) : nullptr;
    }
};

TEST_F(ModelsPageView, PlaceholderThenSectionsThenRemoveWithConfirmation) {
    rig.standardInstall();
    load();
    EXPECT_TRUE(shown("calculatingPlaceholder"));
    EXPECT_FALSE(shown("generationSection"));
    EXPECT_FALSE(shown("usageText"));
    // Creating the page in QML was enough to queue the scan.
    ASSERT_EQ(rig.executor.pending(), 1u);
    rig.executor.runAll();
    settle();
    EXPECT_FALSE(shown("calculatingPlaceholder"));
    EXPECT_TRUE(shown("generationSection"));
    EXPECT_TRUE(shown("stemSection"));
    EXPECT_EQ(text("usageText"), "Using 1.5 GB on disk");
    EXPECT_TRUE(shown("row-acestep-v15-xl-sft"));
    EXPECT_TRUE(shown("remove-acestep-v15-turbo"));
    EXPECT_TRUE(shown("download-acestep-v15-sft"));
    EXPECT_FALSE(shown("download-acestep-v15-turbo"));
    EXPECT_TRUE(shown("reveal-acestep-v15-turbo"));
    EXPECT_FALSE(shown("reveal-acestep-v15-sft"));
    EXPECT_FALSE(shown("notInstalledCard"));
    EXPECT_FALSE(shown("progressStrip"));
    EXPECT_TRUE(shown("removeStems"));
    EXPECT_FALSE(shown("stemAuto"));
    EXPECT_FALSE(shown("resultBanner"));

    // Remove asks first; Cancel deletes nothing.
    click("remove-acestep-v15-turbo");
    QObject* alert = popup_named(root, "genRemoveConfirm");
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->property("visible").toBool());
    EXPECT_EQ(alert->property("title").toString(), "Remove this model?");
    click(dialogButton("genRemoveCancel"), "genRemoveCancel");
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_TRUE(fs::exists(rig.checkpoints / "acestep-v15-turbo"));

    click("remove-acestep-v15-turbo");
    EXPECT_TRUE(alert->property("visible").toBool());
    click(dialogButton("genRemoveConfirmButton"), "genRemoveConfirmButton");
    EXPECT_FALSE(alert->property("visible").toBool());
    EXPECT_FALSE(fs::exists(rig.checkpoints / "acestep-v15-turbo"));
    EXPECT_TRUE(shown("resultBanner"));
    EXPECT_EQ(text("resultBannerText"), "Removed Turbo. Reclaimed 1.5 GB.");
    // The rescan: the placeholder again, then the row offers Download.
    EXPECT_TRUE(shown("calculatingPlaceholder"));
    rig.executor.runAll();
    settle();
    EXPECT_TRUE(shown("download-acestep-v15-turbo"));

    // The stems' alert, closed without a choice: nothing removed.
    click("removeStems");
    QObject* stems = popup_named(root, "stemRemoveConfirm");
    ASSERT_TRUE(stems);
    EXPECT_TRUE(stems->property("visible").toBool());
    EXPECT_EQ(stems->property("title").toString(), "Remove stem model weights?");
    QMetaObject::invokeMethod(stems, "close");
    settle();
    EXPECT_FALSE(stems->property("visible").toBool());
    EXPECT_TRUE(fs::exists(rig.weights / "x.th"));
    // Opening a second time shows that closing the alert also withdrew the request; otherwise
    // asking again would change nothing and the alert would stay shut.
    click("removeStems");
    EXPECT_TRUE(stems->property("visible").toBool());
}

TEST_F(ModelsPageView, ADownloadShowsTheStripAndDisablesTheRowsButtons) {
    rig.standardInstall();
    load();
    rig.executor.runAll();
    // Started at the manager and not through the page, which must follow downloads begun
    // elsewhere.
    rig.downloads.startDiTDownload("acestep-v15-base");
    settle();
    EXPECT_TRUE(shown("progressStrip"));
    EXPECT_EQ(text("progressText"), "Starting download...");
    EXPECT_TRUE(shown("downloading-acestep-v15-base"));
    EXPECT_FALSE(shown("remove-acestep-v15-base"));
    // Checked for existence first, because the next line uses the pointer. The other rows keep
    // their buttons, disabled, while the downloading row swaps its own for a label.
    ASSERT_TRUE(at("remove-acestep-v15-turbo"));
    EXPECT_FALSE(at("remove-acestep-v15-turbo")->isEnabled());
    EXPECT_FALSE(at("download-acestep-v15-sft")->isEnabled());
    EXPECT_TRUE(at("removeStems")->isEnabled());
}

// Nothing is installed here, so the total is 0 bytes, and stemAuto is shown where the first test,
// with weights present, has removeStems.
TEST_F(ModelsPageView, WithNoACEStepFolderTheCardTakesTheRowsPlace) {
    rig.settings.setAceStepPath("");
    load();
    rig.executor.runAll();
    settle();
    EXPECT_TRUE(shown("notInstalledCard"));
    EXPECT_FALSE(shown("row-acestep-v15-turbo"));
    EXPECT_TRUE(shown("stemAuto"));
    EXPECT_EQ(text("usageText"), "Using 0 bytes on disk");
}

TEST_F(ModelsPageView, RevealAsksTheFileBrowserForTheRowsFolder) {
    rig.standardInstall();
    load();
    rig.executor.runAll();
    settle();
    // Follows the button through the page's presenter to the rig's recorded showItems call, which
    // receives a file URL and not a plain path.
    click("reveal-acestep-v15-turbo");
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0], QStringList{"file://" + QString::fromStdString(
                                                        (rig.checkpoints / "acestep-v15-turbo").string())});
}

}  // namespace
}  // namespace velkor::generation::view
