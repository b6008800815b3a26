#pragma once
// The song chooser the stem split asks for a file: the view asks, the QML
// file dialog answers. `choose()` waits for the answer the way a modal panel
// does, turning the event loop meanwhile.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>

class QEventLoop;

namespace velkor::studio {

class StudioSongChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the studio root presenter")
    // True from the question until it is answered; the view shows the dialog.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)

  public:
    explicit StudioSongChooser(QObject* parent = nullptr);
    ~StudioSongChooser() override;

    // The chosen file; empty when cancelled, when the answer names no local
    // file, when a question is already open, or when the chooser goes away.
    std::optional<std::filesystem::path> choose();

    Q_INVOKABLE void accept(const QUrl& file);
    Q_INVOKABLE void cancel();

    bool asking() const { return loop_ != nullptr; }
    static QString title();
    static QString acceptLabel();
    static QStringList nameFilters();

  signals:
    void askingChanged();

  private:
    void finish(std::optional<std::filesystem::path> answer);

    QEventLoop* loop_ = nullptr;
    std::optional<std::filesystem::path> answer_;
};

}  // namespace velkor::studio
