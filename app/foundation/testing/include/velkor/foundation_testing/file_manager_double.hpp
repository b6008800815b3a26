#pragma once
// The test side of the FileManager1 double (testing/file-manager-double): is
// the name owned on the session bus, what the double recorded, and a barrier
// after which every reply it sent before has been delivered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QString>

namespace velkor::foundation_testing {

inline bool file_manager_double_owned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        "org.freedesktop.FileManager1");
}

// The double's log: one line per call, as "ShowItems [\"file:///a\"] \"\"".
inline QString file_manager_double_calls(const QString& log) {
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The double answers in order and the bus keeps a sender's order: once it has
// answered a ping sent later, the replies to earlier calls are here; the
// event loop then hands them to their watchers.
inline bool file_manager_double_caught_up() {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.DBus.Peer", "Ping");
    const bool answered =
        QDBusConnection::sessionBus().call(ping, QDBus::Block, 30'000).type() ==
        QDBusMessage::ReplyMessage;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return answered;
}

}  // namespace velkor::foundation_testing
