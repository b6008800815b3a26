// The desktop's file browser as the file reveal sees it: owns
// org.freedesktop.FileManager1 on the session bus and appends one line per
// call to the file named by its argument:
//   ShowItems ["file:///a","file:///b"] "startup id"
// (ShowFolders and ShowItemProperties likewise). Prints "ready" once the name
// is owned; ends on SIGTERM or when its standard input closes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

class FileManagerDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    explicit FileManagerDouble(QString log) : log_(std::move(log)) {}

  public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        record("ShowItems", uris, startupId);
    }
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        record("ShowFolders", uris, startupId);
    }
    void ShowItemProperties(const QStringList& uris, const QString& startupId) {
        record("ShowItemProperties", uris, startupId);
    }

  private:
    void record(const char* method, const QStringList& uris, const QString& startupId) {
        QStringList quoted;
        for (const QString& u : uris)
            quoted << '"' + u + '"';
        QFile f(log_);
        if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
        f.write(QStringLiteral("%1 [%2] \"%3\"\n")
                    .arg(QLatin1String(method), quoted.join(','), startupId)
                    .toUtf8());
    }
    QString log_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velkor_file_manager_double <log file>\n");
        return 2;
    }
    FileManagerDouble manager(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerObject("/org/freedesktop/FileManager1", &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.FileManager1")) {
        std::fprintf(stderr, "could not own org.freedesktop.FileManager1\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    return app.exec();
}

#include "file_manager_double.moc"
