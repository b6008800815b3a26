// The one masked field: what the accessibility interface, the clipboard and
// the log get from it with a known key typed, and that every field of the
// interface that takes a secret is this one.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include "velkor/theme/secret_field.hpp"

namespace velkor::theme {
namespace {

const QString kKey = QStringLiteral("sk-test-4f9a1c-123");

QStringList g_messages;
void keep_message(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_messages << text;
}

// Everything the field's node says, through each way a client asks.
QStringList readings(QAccessibleInterface* a) {
    QStringList out{a->text(QAccessible::Name), a->text(QAccessible::Description),
                    a->text(QAccessible::Value), a->text(QAccessible::Help)};
    if (QAccessibleTextInterface* t = a->textInterface()) {
        out << t->text(0, t->characterCount()) << t->text(0, -1);
        int s = 0, e = 0;
        for (int i = 0; i < t->characterCount(); ++i)
            for (auto b : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                           QAccessible::SentenceBoundary, QAccessible::LineBoundary,
                           QAccessible::NoBoundary})
                out << t->textAtOffset(i, b, &s, &e) << t->textBeforeOffset(i, b, &s, &e)
                    << t->textAfterOffset(i, b, &s, &e);
    }
    return out;
}

class PasswordFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_messages.clear();
        previous = qInstallMessageHandler(keep_message);
        QQmlComponent c(&engine);
        c.setData(R"(
import QtQuick
import QtQuick.Controls
import Velkor.Theme
ApplicationWindow {
    width: 400; height: 200; visible: true
    Column {
        Accessible.role: Accessible.Grouping
        Accessible.name: "Keys"
        PasswordField {
            objectName: "keyField"; width: 300
            accessibleName: "API Key"
            placeholderText: "Enter your API key"
        }
        PasswordField { objectName: "tokenField"; width: 300; accessibleName: "Access token" }
    }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/password_field_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        field = window->findChild<QQuickItem*>("keyField");
        ASSERT_TRUE(field);
    }
    void TearDown() override {
        window.reset();
        qInstallMessageHandler(previous);
    }
    // The key as a person types it, into the focused field.
    void type_key() {
        field->forceActiveFocus();
        for (const QChar c : kKey)
            QTest::keyClick(window.get(), c.toLatin1());
        ASSERT_EQ(field->property("text").toString(), kKey);
    }

    QtMessageHandler previous = nullptr;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* field = nullptr;
};

TEST_F(PasswordFieldTest, TheNodeGivesTheNameTheDescriptionAndTheMaskNeverTheKey) {
    type_key();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_TRUE(a->state().passwordEdit);
    EXPECT_TRUE(a->state().focused);
    EXPECT_EQ(a->text(QAccessible::Name), "API Key");
    EXPECT_EQ(a->text(QAccessible::Description), "Enter your API key");
    const QString mask = QString(QChar(0x25CF)).repeated(kKey.size());
    EXPECT_EQ(a->text(QAccessible::Value), mask);
    ASSERT_NE(a->textInterface(), nullptr);
    EXPECT_EQ(a->textInterface()->characterCount(), kKey.size());
    EXPECT_EQ(a->textInterface()->text(2, 5), mask.mid(2, 3));
    for (const QString& r : readings(a))
        EXPECT_FALSE(r.contains("sk-") || r.contains("123")) << r.toStdString();
    EXPECT_TRUE(a->rect().isValid());

    // A field without a placeholder says what it is all the same.
    QAccessibleInterface* token =
        QAccessible::queryAccessibleInterface(window->findChild<QQuickItem*>("tokenField"));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->text(QAccessible::Name), "Access token");
    EXPECT_EQ(token->text(QAccessible::Description), "Hidden as you type");
}

TEST_F(PasswordFieldTest, TheNodeSitsInTheTreeWhereItsFieldIs) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    QAccessibleInterface* group = a->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(QAccessible::Name), "Keys");
    const int at = group->indexOfChild(a);
    ASSERT_GE(at, 0);
    EXPECT_EQ(group->child(at), a);
    EXPECT_EQ(a->window(), window.get());
}

// Qt Quick sends a field's text changes, the text in them, to the nearest
// node whose attached role is editable text, and sets that role on each field
// as accessibility comes on: a guarded field's role is put back each time.
TEST_F(PasswordFieldTest, TheAttachedRoleStaysOffEditableText) {
    QObject* attached = nullptr;
    for (QObject* child : field->children())
        if (child->inherits("QQuickAccessibleAttached")) attached = child;
    ASSERT_NE(attached, nullptr);
    EXPECT_NE(attached->property("role").toInt(), int(QAccessible::EditableText));
    attached->setProperty("role", int(QAccessible::EditableText));
    EXPECT_NE(attached->property("role").toInt(), int(QAccessible::EditableText));
    // The node itself is editable text all the same.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->role(), QAccessible::EditableText);
}

// Qt Quick's own node is replaced even when it was made before the field was guarded.
TEST_F(PasswordFieldTest, AGuardedFieldsEarlierNodeGivesWay) {
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport QtQuick.Controls\n"
              "TextField { echoMode: TextInput.Password; Accessible.name: \"Key\" }",
              QUrl::fromLocalFile(QDir::tempPath() + "/plain_field.qml"));
    std::unique_ptr<QQuickItem> plain(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_TRUE(plain);
    plain->setParentItem(window->contentItem());
    plain->setProperty("text", kKey);
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(plain.get());
    ASSERT_NE(before, nullptr);
    // The fault this field mends: Qt Quick's node reads the whole text.
    EXPECT_EQ(before->text(QAccessible::Value), kKey);
    plain->setProperty("accessibleName", "Key");
    SecretFields guard;
    guard.guard(plain.get());
    QAccessibleInterface* after = QAccessible::queryAccessibleInterface(plain.get());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->text(QAccessible::Value), kKey);
    EXPECT_EQ(after->text(QAccessible::Value).size(), kKey.size());
}

TEST_F(PasswordFieldTest, CutAndCopyLeaveTheClipboardAndNothingIsLogged) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    type_key();
    QMetaObject::invokeMethod(field, "selectAll");
    QTest::keySequence(window.get(), QKeySequence::Copy);
    QMetaObject::invokeMethod(field, "copy");
    EXPECT_EQ(clipboard->text(), "before");
    if (clipboard->supportsSelection()) EXPECT_NE(clipboard->text(QClipboard::Selection), kKey);
    QMetaObject::invokeMethod(field, "cut");
    EXPECT_EQ(clipboard->text(), "before");
    EXPECT_EQ(field->property("text").toString(), kKey);
    for (const QString& m : g_messages)
        EXPECT_FALSE(m.contains(kKey)) << m.toStdString();
}

// Every field of the interface that masks what is typed is the one field.
TEST(PasswordFieldSources, EverySecretFieldIsThePasswordField) {
    QDirIterator it(QStringLiteral(VELKOR_APP_SOURCE_DIR), {"*.qml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    static const QRegularExpression masking(
        QStringLiteral("echoMode|passwordCharacter|passwordMaskDelay|TextInput\\.Password"));
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        if (path.endsWith("/theme/qml/PasswordField.qml")) continue;
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_FALSE(masking.match(text).hasMatch())
            << path.toStdString() << " masks a field of its own: use PasswordField";
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace velkor::theme
