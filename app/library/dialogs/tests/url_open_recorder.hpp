#pragma once
// What the desktop was asked to open, per scheme: the recording form of the
// URL-open seam (QDesktopServices' handlers), put back when it goes.

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

class UrlOpenRecorder : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> opened;
    explicit UrlOpenRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
        for (const QString& s : schemes_)
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    ~UrlOpenRecorder() override {
        for (const QString& s : schemes_)
            QDesktopServices::unsetUrlHandler(s);
    }
  public slots:
    void open(const QUrl& url) { opened.push_back(url); }

  private:
    QStringList schemes_;
};
