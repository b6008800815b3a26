// The desktop's password prompter that never answers, as a locked keyring
// looks to a program while nobody types its password: owns
// org.gnome.keyring.SystemPrompter on the session bus and takes every call
// without replying. Prints "ready" once the name is owned; ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

class SilentPrompter final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    // Handled, so the bus sends no error either: the caller waits.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SilentPrompter prompter;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerVirtualObject("/", &prompter, QDBusConnection::SubPath) ||
        !bus.registerService("org.gnome.keyring.SystemPrompter")) {
        std::fprintf(stderr, "could not own org.gnome.keyring.SystemPrompter\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
