// What QML sees of the controller: the published fields as properties that
// notify, and the selection written back from a view.
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "routing_fixture.hpp"

namespace velkor::studio::routing_testing {
namespace {

namespace R = StudioNodeRefs;

class RoutingQmlTest : public RoutingFixture {};

// Follows the whole loop from controller to QML and back. The probe's string and bool bindings
// re-evaluate only if the controller's properties notify, so each EXPECT after a C++ call also
// checks the signal.
TEST_F(RoutingQmlTest, ViewsReadTheFieldsAndWriteTheSelection) {
    QQmlEngine qml;
    // Binding errors do not fail create(). They are gathered here and the list must still be empty
    // at the end.
    QStringList warnings;
    QObject::connect(&qml, &QQmlEngine::warnings, &qml, [&](const QList<QQmlError>& list) {
        for (const auto& w : list)
            warnings << w.toString();
    });
    // Set before create(), because the bindings look up "routing" when they are first evaluated.
    qml.rootContext()->setContextProperty("routing", controller.get());
    QQmlComponent component(&qml);
    component.setData(
        R"(
        import QtQuick
        QtObject {
            property string focusText: routing.focus
            property string selection: routing.selectedFxID
            property string refusal: routing.lastRefusal
            property bool readable: routing.routingReadable
            function pick(id) { routing.selectedFxID = id }
        })",
        QUrl::fromLocalFile(QString::fromStdString((dir.path() / "RoutingProbe.qml").string())));
    // The component may still be loading after setData, and loading goes on only while events are
    // processed. The wait ends after 60 seconds at the latest.
    QElapsedTimer bound;
    bound.start();
    while (component.isLoading() && bound.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_TRUE(probe) << component.errorString().toStdString();
    EXPECT_EQ(probe->property("focusText").toString(), "master");
    // SetUp builds the controller without a reload, so nothing has been read at this point.
    EXPECT_EQ(probe->property("readable").toBool(), false);

    reloadNow();
    EXPECT_EQ(probe->property("readable").toBool(), true);
    // The refusal is expected without a settle() in between, so it has to be there when connect
    // returns.
    c().connect(R::master(), R::bus("x"));
    EXPECT_EQ(probe->property("refusal").toString(),
              "Master is the mix bus. Nothing routes out of it.");
    c().setFocus(R::bus("x"));
    EXPECT_EQ(probe->property("focusText").toString(), "bus.x");
    // An untyped QML function takes its parameters as QVariant, so the string is wrapped once
    // more.
    QMetaObject::invokeMethod(probe.get(), "pick", Q_ARG(QVariant, QVariant(QString("eq"))));
    EXPECT_EQ(c().selectedFxID(), std::optional<std::string>("eq"));
    EXPECT_EQ(probe->property("selection").toString(), "eq");
    // QML has no nullopt to write. An empty string clears the selection and must not be stored as
    // an id.
    QMetaObject::invokeMethod(probe.get(), "pick", Q_ARG(QVariant, QVariant(QString())));
    EXPECT_EQ(c().selectedFxID(), std::nullopt);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

}  // namespace
}  // namespace velkor::studio::routing_testing
