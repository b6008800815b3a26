// A tool, to compare two builds of the message row: the row of 200 KB as the
// views benchmark shows it (in a list of 800 px at 1280 × 800, and alone), a
// short row and a user's row (the long ones also with the window's events
// handled first, so that the list has its size), each drawn at its first frame and then scrolled
// in 40 px steps to the end, a jump to the middle and back to the top. Prints
// one line a frame (where, and a hash of its pixels) and the accessible tree
// of each window (role, name, rectangle, state; a long name by its length and
// hash); with a folder argument, also writes every frame there as a picture.
#include <QAccessible>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <string>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "prose_text.hpp"

namespace {

using namespace velkor;

using chat_bench::prose;

QString hashOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

QString text(const QString& t) {
    if (t.size() <= 60) return '"' + t + '"';
    return QString("<%1 chars %2>").arg(t.size()).arg(hashOf(t.toUtf8()));
}

void tree(QAccessibleInterface* a, int depth) {
    if (!a) return;
    const QRect r = a->rect();
    const auto s = a->state();
    std::printf("%*s%d %s %s [%d,%d %dx%d] inv%d foc%d focd%d ro%d sel%d chk%d\n", depth * 2, "",
                int(a->role()), text(a->text(QAccessible::Name)).toUtf8().constData(),
                text(a->text(QAccessible::Description)).toUtf8().constData(), r.x(), r.y(), r.width(),
                r.height(), int(s.invisible), int(s.focusable), int(s.focused), int(s.readOnly),
                int(s.selectable), int(s.checkable));
    for (int i = 0; i < a->childCount(); ++i) tree(a->child(i), depth + 1);
}

struct Shots {
    QString folder;
    QString name;
    int n = 0;
    void frame(QQuickWindow* w, const QString& where) {
        const QImage image = w->grabWindow().convertToFormat(QImage::Format_ARGB32);
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        std::printf("%s %s %s\n", name.toUtf8().constData(), where.toUtf8().constData(),
                    hashOf(bytes).toUtf8().constData());
        if (!folder.isEmpty()) image.save(QString("%1/%2-%3.png").arg(folder, name).arg(n, 4, 10, QChar('0')));
        ++n;
    }
};

// `settle`: the window's events handled before its first frame (then the list has its size).
void show(QQmlEngine& engine, const QString& folder, const QString& name, const char* body,
          chat::ChatMessage message, bool settle = false) {
    message.timestamp = 800000000;
    message.id = QUuid("{6b3c4a52-12d7-4d6e-9a57-0c8f7b6a1f00}");
    QQmlComponent c(&engine);
    c.setData(QByteArray("import QtQuick\nimport Velkor.Chat.View\n") + body, QUrl("qrc:/row_pictures.qml"));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
        {{"message", QVariant::fromValue(message)},
         {"agent", QVariant::fromValue(chat::ChatAgent::builtIns()[1])}})));
    if (!w) {
        std::fprintf(stderr, "%s\n", c.errorString().toUtf8().constData());
        std::exit(1);
    }
    if (settle) QCoreApplication::processEvents();
    Shots shots{folder, name};
    shots.frame(w.get(), "first");
    std::printf("tree %s first\n", name.toUtf8().constData());
    tree(QAccessible::queryAccessibleInterface(w.get()), 1);
    auto* list = w->findChild<QQuickItem*>("list");
    if (!list) return;
    const auto bottom = [&] { return list->property("contentHeight").toDouble() - list->height(); };
    for (double y = 40; y <= bottom(); y += 40) {
        list->setProperty("contentY", y);
        shots.frame(w.get(), QString("y%1").arg(y));
    }
    std::printf("tree %s end\n", name.toUtf8().constData());
    tree(QAccessible::queryAccessibleInterface(w.get()), 1);
    list->setProperty("contentY", 0);
    shots.frame(w.get(), "top");
    // A fresh window jumped straight to the middle, then to the end.
    std::unique_ptr<QQuickWindow> v(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
        {{"message", QVariant::fromValue(message)},
         {"agent", QVariant::fromValue(chat::ChatAgent::builtIns()[1])}})));
    auto* jumped = v->findChild<QQuickItem*>("list");
    if (settle) QCoreApplication::processEvents();
    (void)v->grabWindow();
    jumped->setProperty("contentY", bottom() / 2);
    shots.frame(v.get(), "middle");
    jumped->setProperty("contentY", jumped->property("contentHeight").toDouble() - jumped->height());
    shots.frame(v.get(), "end");
    std::printf("tree %s jumped\n", name.toUtf8().constData());
    tree(QAccessible::queryAccessibleInterface(v.get()), 1);
}

const char* kInAList =
    "Window { id: w; width: 1280; height: 800; visible: true\n"
    " required property chatMessage message\n"
    " required property chatAgent agent\n"
    " Flickable { id: f; objectName: \"list\"; anchors.fill: parent; contentHeight: r.height\n"
    "  MessageRowView { id: r; width: w.width; message: w.message; agent: w.agent; viewport: f } } }";
const char* kAlone =
    "Window { id: w; width: 1280; height: 800; visible: true\n"
    " required property chatMessage message\n"
    " required property chatAgent agent\n"
    " MessageRowView { width: w.width; message: w.message; agent: w.agent } }";

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!folder.isEmpty()) QDir().mkpath(folder);
    QQmlEngine engine;
    chat::ChatMessage reply;
    reply.role = chat::ChatMessage::Role::assistant;
    reply.content = prose(200 * 1024);
    show(engine, folder, "long-in-a-list", kInAList, reply);
    show(engine, folder, "long-in-a-sized-list", kInAList, reply, true);
    show(engine, folder, "long-alone", kAlone, reply);
    chat::ChatMessage mine = reply;
    mine.role = chat::ChatMessage::Role::user;
    mine.content = prose(40 * 1024) + "\n\n\n" + prose(3000);
    show(engine, folder, "user-in-a-list", kInAList, mine);
    show(engine, folder, "user-in-a-sized-list", kInAList, mine, true);
    chat::ChatMessage brief = reply;
    brief.content = "A short reply: high-pass the vocal at 90 Hz.\nThen a second line.";
    show(engine, folder, "short-in-a-list", kInAList, brief);
    return 0;
}
