#pragma once
// The file chooser seam: a view asks for one existing file, for several, or
// for where to save one, and gets one answer, later, on the GUI thread. A
// `FileChooserDialog` placed in the view answers with the desktop's file
// dialog; tests answer through accept, acceptFiles and cancel themselves.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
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
    // True while the question takes several files (the dialog then answers
    // through acceptFiles).
    Q_PROPERTY(bool multiple READ multiple NOTIFY askingChanged FINAL)
    // The default button's text; empty: the dialog's own.
    Q_PROPERTY(QString acceptLabel READ acceptLabel NOTIFY askingChanged FINAL)
    // A save question, and the file name it proposes.
    Q_PROPERTY(bool saving READ saving NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString proposedName READ proposedName NOTIFY askingChanged FINAL)

  public:
    // The chosen local file, or none for a cancelled dialog, an answer with
    // no file, or one that names no existing local file.
    using Answer = std::function<void(const std::optional<QString>&)>;
    // The chosen existing local files in the dialog's order; empty for a
    // cancelled dialog or an answer naming none.
    using FilesAnswer = std::function<void(const QStringList&)>;

    explicit FileChooser(QObject* parent = nullptr);
    ~FileChooser() override;

    // Opens a question; false (and no answer) while another one is open.
    bool ask(const QString& title, const QStringList& nameFilters, Answer answer);
    // The same with the default button titled `acceptLabel`.
    bool ask(const QString& title, const QStringList& nameFilters, const QString& acceptLabel,
             Answer answer);
    // The same for several files, the default button titled `acceptLabel`.
    bool askFiles(const QString& title, const QStringList& nameFilters,
                  const QString& acceptLabel, FilesAnswer answer);
    // Where to save, proposing `proposedName`: the answer is a local file in
    // an existing folder (it need not exist yet), or none.
    bool askToSave(const QString& title, const QStringList& nameFilters,
                   const QString& proposedName, Answer answer);

    // The dialog's answer; only the first answer to a question counts.
    Q_INVOKABLE void accept(const QUrl& file);
    // Several files: those that are not existing local files are dropped.
    Q_INVOKABLE void acceptFiles(const QList<QUrl>& files);
    Q_INVOKABLE void cancel();
    // The proposed name in `folder`, as the dialog's first selection.
    Q_INVOKABLE QUrl proposedFileIn(const QUrl& folder) const {
        return QUrl::fromLocalFile(folder.toLocalFile() + "/" + proposedName_);
    }

    // The one filter of the song files the application opens (the studio's
    // song chooser and the Stems tab's split).
    static QStringList audioNameFilters();

    bool asking() const { return static_cast<bool>(answer_) || static_cast<bool>(filesAnswer_); }
    QString title() const { return title_; }
    QStringList nameFilters() const { return nameFilters_; }
    bool multiple() const { return static_cast<bool>(filesAnswer_); }
    QString acceptLabel() const { return acceptLabel_; }
    bool saving() const { return saving_; }
    QString proposedName() const { return proposedName_; }

  signals:
    void askingChanged();

  private:
    void finish(const std::optional<QString>& file);
    // One file's answer: an existing file, or for a save question a file in
    // an existing folder.
    std::optional<QString> answerFor(const QUrl& file) const;
    void finishFiles(const QStringList& files);

    Answer answer_;
    FilesAnswer filesAnswer_;
    QString title_;
    QStringList nameFilters_;
    QString acceptLabel_;
    bool saving_ = false;
    QString proposedName_;
};

}  // namespace velkor::foundation
