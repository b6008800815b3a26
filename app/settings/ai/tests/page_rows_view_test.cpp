// The generation language models' rows offscreen: `ModelDownloadRow` over
// the presenter's sorted list model, filled by the back-end double, its
// Download button clicked by a real mouse event. Every QML warning fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "page_rig.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace ai_settings_page_test {
namespace {

// Searches depth first through childItems(), the visual tree, where the rows a Repeater makes
// stand as children of the layout. The starting item is tested too, a null start gives null, and
// the first match wins, so a name repeated in each row, such as "downloadButton", has to be looked
// up from its own row.
QQuickItem* rowItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = rowItemNamed(child, name)) return found;
    return nullptr;
}

// Handles pending events, then renders a frame, three times over. Rendering runs the polish step
// in which layouts place their items, so a changed model first reaches the bindings and then the
// positions. Reading y() or clicking before this could meet old geometry.
void rowsSettle(QQuickView& view) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        view.grabWindow();
    }
}

TEST(PageRowsView, EachRowShowsItsStateAndItsButtonStartsTheDownload) {
    // The reply names the models as b, a, c, so the order checked below has to come from sorting.
    // The hold rule keeps download_model unanswered, which leaves the download running while its
    // row is inspected.
    PageRig rig(
        R"(on list_available_models result {"b-model":{"name":"Model B","size_gb":11,"description":"bee","installed":true},)"
        R"("a-model":{"name":"Model A","size_gb":3.456,"description":"ay","installed":false},)"
        R"("c-model":{"name":"Model C","size_gb":1,"description":"sea","installed":false}})"
        "\non download_model hold\n");
    rig.connect();
    rig.page->languageModels()->loadAvailableModels();
    // The list comes from another process, so the rows can't be expected before the reply is in.
    ASSERT_TRUE(wait_until([&] { return rig.page->languageModels()->availableModelIds().size() == 3; }));

    QQuickView view;
    view.resize(640, 400);
    QQmlComponent c(view.engine());
    c.setData(R"(
import QtQuick
import QtQuick.Layouts
import Velkor.Settings.Ai
ColumnLayout {
    id: host
    required property LanguageModelsSectionPresenter presenter
    width: 640
    spacing: 12
    Repeater {
        model: host.presenter.availableModels
        delegate: ModelDownloadRow {
            objectName: "row:" + modelId
            onDownload: host.presenter.downloadModel(modelId)
        }
    }
}
)",
              QUrl::fromLocalFile(QDir::tempPath() + "/ai_settings_rows_view_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
        {{"presenter", QVariant::fromValue<QObject*>(rig.page->languageModels())}}));
    ASSERT_TRUE(root) << c.errorString().toStdString();
    view.setContent(QUrl(), nullptr, root);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    rowsSettle(view);

    auto* a = rowItemNamed(root, "row:a-model");
    auto* b = rowItemNamed(root, "row:b-model");
    auto* cRow = rowItemNamed(root, "row:c-model");
    ASSERT_TRUE(a && b && cRow);
    // In id order, top to bottom.
    EXPECT_LT(a->y(), b->y());
    EXPECT_LT(b->y(), cRow->y());
    // Sizes are shown with one decimal: 3.456 becomes "3.5GB" and the whole number 11 becomes
    // "11.0GB".
    EXPECT_EQ(rowItemNamed(a, "sizeText")->property("text").toString(), "3.5GB");
    EXPECT_EQ(rowItemNamed(b, "sizeText")->property("text").toString(), "11.0GB");
    EXPECT_TRUE(rowItemNamed(b, "installedMark")->isVisible());
    EXPECT_FALSE(rowItemNamed(b, "downloadButton")->isVisible());
    EXPECT_TRUE(rowItemNamed(a, "downloadButton")->isVisible());
    EXPECT_FALSE(rowItemNamed(a, "downloadingMark")->isVisible());

    auto* button = rowItemNamed(a, "downloadButton");
    velkor::foundation_testing::click_where_shown(&view, button);
    rowsSettle(view);
    EXPECT_EQ(rig.downloads.ace().downloading, "a-model");
    EXPECT_TRUE(rowItemNamed(a, "downloadingMark")->isVisible());
    EXPECT_FALSE(rowItemNamed(a, "downloadButton")->isVisible());
    // Another row's button still starts a second download.
    EXPECT_TRUE(rowItemNamed(cRow, "downloadButton")->isEnabled());

    view.hide();
    // The items go while the rig is still alive, since their bindings read its presenter.
    delete root;
}

}  // namespace
}  // namespace ai_settings_page_test
