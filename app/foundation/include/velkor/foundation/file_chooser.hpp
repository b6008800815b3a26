#pragma once
// The file chooser seam: a view asks for one existing file and gets one
// answer, later, on the GUI thread. A `FileChooserDialog` placed in the view
// answers with the desktop's file dialog; tests answer through accept and
// cancel themselves.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace velkor::foundation {

class FileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True from a question until it is answered; the dialog shows meanwhile.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged FINAL)
    // The dialog's filters, e.g. "Images (*.jpg *.png)".
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY askingChanged FINAL)

  public:
    // The chosen local file, or none for a cancelled dialog, an answer with
    // no file, or one that names no existing local file.
    using Answer = std::function<void(const std::optional<QString>&)>;

    explicit FileChooser(QObject* parent = nullptr);
    ~FileChooser() override;

    // Opens a question; false (and no answer) while another one is open.
    bool ask(const QString& title, const QStringList& nameFilters, Answer answer);

    // The dialog's answer; only the first answer to a question counts.
    Q_INVOKABLE void accept(const QUrl& file);
    Q_INVOKABLE void cancel();

    bool asking() const { return static_cast<bool>(answer_); }
    QString title() const { return title_; }
    QStringList nameFilters() const { return nameFilters_; }

  signals:
    void askingChanged();

  private:
    void finish(const std::optional<QString>& file);

    Answer answer_;
    QString title_;
    QStringList nameFilters_;
};

}  // namespace velkor::foundation
