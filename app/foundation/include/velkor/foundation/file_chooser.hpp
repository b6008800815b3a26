#pragma once
// The file chooser seam: a view asks for one existing file, or for where to
// save one, and gets one answer, later, on the GUI thread. A `FileChooserDialog` placed in the view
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
    // A save question, and the file name it proposes.
    Q_PROPERTY(bool saving READ saving NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString proposedName READ proposedName NOTIFY askingChanged FINAL)

  public:
    // The chosen local file, or none for a cancelled dialog, an answer with
    // no file, or one that names no existing local file.
    using Answer = std::function<void(const std::optional<QString>&)>;

    explicit FileChooser(QObject* parent = nullptr);
    ~FileChooser() override;

    // Opens a question; false (and no answer) while another one is open.
    bool ask(const QString& title, const QStringList& nameFilters, Answer answer);
    // Where to save, proposing `proposedName`: the answer is a local file in
    // an existing folder (it need not exist yet), or none.
    bool askToSave(const QString& title, const QStringList& nameFilters,
                   const QString& proposedName, Answer answer);

    // The dialog's answer; only the first answer to a question counts.
    Q_INVOKABLE void accept(const QUrl& file);
    Q_INVOKABLE void cancel();
    // The proposed name in `folder`, as the dialog's first selection.
    Q_INVOKABLE QUrl proposedFileIn(const QUrl& folder) const {
        return QUrl::fromLocalFile(folder.toLocalFile() + "/" + proposedName_);
    }

    bool asking() const { return static_cast<bool>(answer_); }
    QString title() const { return title_; }
    QStringList nameFilters() const { return nameFilters_; }
    bool saving() const { return saving_; }
    QString proposedName() const { return proposedName_; }

  signals:
    void askingChanged();

  private:
    bool open(const QString& title, const QStringList& nameFilters,
              const std::optional<QString>& saveAs, Answer answer);
    void finish(const std::optional<QString>& file);

    Answer answer_;
    QString title_;
    QStringList nameFilters_;
    bool saving_ = false;
    QString proposedName_;
};

}  // namespace velkor::foundation
