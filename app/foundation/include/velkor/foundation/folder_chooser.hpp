#pragma once
// The folder chooser seam: a view asks for one folder and gets one answer,
// later, on the GUI thread. A `FolderChooserDialog` placed in the view
// answers with the desktop's folder dialog; tests answer through accept,
// cancel and fail themselves.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velkor::foundation {

struct FolderChoice {
    enum class Outcome { chosen, cancelled, failed };
    Outcome outcome = Outcome::cancelled;
    // The chosen local folder; none when the dialog chose nothing.
    std::optional<QString> folder;
    // Why a choice failed, for a log line.
    QString error;
};

class FolderChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True from a question until it is answered; the dialog shows meanwhile.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY askingChanged FINAL)
    // Where the dialog opens: the folder the caller holds now, if any.
    Q_PROPERTY(QUrl startFolder READ startFolder NOTIFY askingChanged FINAL)

  public:
    using Answer = std::function<void(const FolderChoice&)>;

    explicit FolderChooser(QObject* parent = nullptr);
    ~FolderChooser() override;

    // Opens a question; false (and no answer) while another one is open.
    bool ask(const QString& title, const QString& startFolder, Answer answer);

    // The dialog's answer: the first URL when it names an existing local
    // folder, nothing for an empty list; anything else is a failure. Only
    // the first answer to a question counts.
    Q_INVOKABLE void accept(const QList<QUrl>& folders);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void fail(const QString& error);

    bool asking() const { return static_cast<bool>(answer_); }
    QString title() const { return title_; }
    QUrl startFolder() const { return startFolder_; }

  signals:
    void askingChanged();

  private:
    void finish(FolderChoice choice);

    Answer answer_;
    QString title_;
    QUrl startFolder_;
};

}  // namespace velkor::foundation
