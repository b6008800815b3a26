// The per-track row state the list owns: one record per track id, shared by
// every row of the track, kept while the track stays in the sections (also
// under a closed disclosure, also through a refetch), dropped when it leaves.

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include "catalogue_rig.hpp"

using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;

TEST(CatalogueRowState, KeptWhileTheTrackIsListedAndDroppedWhenItLeaves) {
    CatalogueRig rig(catalogueAnswer(
        nlohmann::json::array({siteEntry("a", "Alpha"), siteEntry("b", "Beta")}), 2));
    rig.fetch();
    CatalogueListModel& list = *rig.presenter->listModel();
    EXPECT_EQ(list.rowStateIfAny("a"), nullptr) << "made only when a row asks";
    CatalogueRowState* a = list.rowState("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list.rowState("a"), a) << "one record for every row of the track";
    a->setShowProvenance(true);
    a->setCertificate(velkor::backend::ProvenanceCertificate{"a", "Alpha", "Ada", "2024", "h", ""});
    list.rowState("b")->setIsStreaming(true);
    EXPECT_EQ(list.rowState(""), nullptr);

    // Closed disclosures and a refetch keep the track in the sections.
    list.setExpanded(list.row(0).disclosure, false);
    rig.fetch();
    EXPECT_EQ(list.rowStateIfAny("a"), a);
    EXPECT_TRUE(a->showProvenance());
    EXPECT_TRUE(a->hasCertificate());

    // Filtered out: Beta's record goes; back again it starts afresh.
    rig.presenter->setSearchText("alp");
    EXPECT_EQ(list.rowStateIfAny("a"), a);
    EXPECT_EQ(list.rowStateIfAny("b"), nullptr);
    rig.presenter->setSearchText("");
    CatalogueRowState* b = list.rowState("b");
    EXPECT_FALSE(b->isStreaming());
    EXPECT_FALSE(b->showProvenance());
    EXPECT_FALSE(b->hasCertificate());
    EXPECT_FALSE(b->isLoadingCert());
}

// Handed to QML, the record stays the list's: the script engine's collector
// never takes it.
TEST(CatalogueRowState, QmlNeverOwnsTheRecord) {
    CatalogueRig rig(catalogueAnswer(nlohmann::json::array({siteEntry("a", "Alpha")}), 1));
    rig.fetch();
    CatalogueListModel& list = *rig.presenter->listModel();
    QQmlEngine engine;
    QQmlEngine::setObjectOwnership(&list, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty("list", engine.newQObject(&list));
    QJSValue got = engine.evaluate("list.rowState('a').isStreaming");
    ASSERT_FALSE(got.isError()) << got.toString().toStdString();
    QPointer<CatalogueRowState> state = list.rowStateIfAny("a");
    ASSERT_TRUE(state);
    got = QJSValue();
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(state);
    EXPECT_EQ(list.rowStateIfAny("a"), state.data());
}
