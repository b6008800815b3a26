// The shared editable text: signals only on a real change, and QML reads and
// writes it both ways.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>

#include "velkor/foundation/text_binding.hpp"

namespace velkor::foundation {
namespace {

TEST(TextBinding, SignalsOnlyWhenTheTextReallyChanges) {
    TextBinding b;
    QSignalSpy changed(&b, &TextBinding::textChanged);
    b.setText("");
    EXPECT_EQ(changed.count(), 0) << "empty to empty";
    b.setText(" ");
    EXPECT_EQ(changed.count(), 1) << "a blank is a change";
    b.setText(" ");
    EXPECT_EQ(changed.count(), 1);
    b.setText("Nova");
    EXPECT_EQ(b.text(), "Nova");
    EXPECT_EQ(changed.count(), 2);
}

TEST(TextBinding, AFieldInQmlFollowsItAndWritesItBack) {
    // Declared before the engine and the item, so it is destroyed after them and the QML side
    // never holds a dangling pointer.
    TextBinding b("Echo");
    QQmlEngine engine;
    QQmlComponent c(&engine);
    // The source is inline; the URL names a file that is never written and only serves as the base
    // for imports and error messages.
    c.setData("import QtQuick\nimport Velkor.Foundation\n"
              "Item { required property TextBinding binding\n"
              " property string shown: binding.text\n"
              " function type(t) { binding.text = t } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/text_binding_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    // A required property must have its value at creation, so the binding goes in as an initial
    // property. The caller owns the created object.
    std::unique_ptr<QObject> item(
        c.createWithInitialProperties({{"binding", QVariant::fromValue(&b)}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("shown").toString(), "Echo");
    b.setText("Nova");
    EXPECT_EQ(item->property("shown").toString(), "Nova");
    // An untyped QML parameter is a QVariant to the meta-object system, so the argument is wrapped
    // to match.
    QMetaObject::invokeMethod(item.get(), "type", Q_ARG(QVariant, QVariant("Live")));
    EXPECT_EQ(b.text(), "Live");
}

}  // namespace
}  // namespace velkor::foundation
