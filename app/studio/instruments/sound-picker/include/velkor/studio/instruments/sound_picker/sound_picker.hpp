#pragma once
// The sound picker: a modal question for one or several audio files,
// confirmed with "Load", or for one folder, confirmed with a label the caller
// gives. C++ asks and waits the way a modal panel does, turning the event
// loop; a `StudioSoundPickerDialog` in the view answers.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <filesystem>
#include <optional>
#include <vector>

class QEventLoop;
class QFileDialog;

namespace velkor::studio {

class StudioSoundPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True from a question until it is answered; the dialog shows meanwhile.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged FINAL)
    // Several files may be chosen (pickMany) or exactly one (pickOne).
    Q_PROPERTY(bool multiple READ multiple NOTIFY askingChanged FINAL)
    // The question is for one folder, not for files.
    Q_PROPERTY(bool folder READ folder NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT FINAL)
    // The confirm button of the open question: "Load" for files, the
    // caller's label for a folder.
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY askingChanged FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)

  public:
    explicit StudioSoundPicker(QObject* parent = nullptr);
    ~StudioSoundPicker() override;

    // The chosen file; nothing when cancelled, when the answer names no local
    // file, while another question is open, or when the picker goes away.
    std::optional<std::filesystem::path> pickOne(const QString& prompt);
    // The chosen local files in the dialog's order; empty when cancelled.
    std::vector<std::filesystem::path> pickMany(const QString& prompt);
    // The chosen local folder, confirmed with `confirm`; nothing when
    // cancelled or when the answer is no local folder.
    std::optional<std::filesystem::path> askFolder(const QString& prompt, const QString& confirm);
    // Every audio file under a chosen folder ("Load Kit"), sorted; empty
    // when cancelled or when the folder holds none.
    std::vector<std::filesystem::path> pickFolder(const QString& prompt);
    // The walk behind pickFolder: every audio file in `folder` and its
    // subfolders (hidden entries left out, linked folders not entered), full
    // paths in plain text order; nothing for a folder that cannot be read.
    // It runs on the caller's thread.
    static std::vector<std::filesystem::path> audioFilesUnder(const std::filesystem::path& folder);
    // Whether a file name ends in one of the kit formats (mp3, wav, aif,
    // aiff, aac, caf, m4a; any case).
    static bool isKitAudioFile(const QString& name);

    // The dialog's answer; a single-file question keeps the first file. Only
    // the first answer to a question counts.
    Q_INVOKABLE void accept(const QList<QUrl>& files);
    Q_INVOKABLE void cancel();
    // Opens the widget file panel (the desktop's own where it has one) for
    // the open file question, over `over`; it answers through accept and
    // cancel and can choose several files. False when no file question is
    // open or the application has no widgets: the Quick panel answers then.
    Q_INVOKABLE bool openFilePanel(QWindow* over);
    // The widget panel shown for the open question, if any.
    QFileDialog* filePanel() const;

    bool asking() const { return loop_ != nullptr; }
    bool multiple() const { return multiple_; }
    bool folder() const { return folder_; }
    QString prompt() const { return prompt_; }
    static QString acceptLabel();
    QString confirmLabel() const { return folder_ ? folderLabel_ : acceptLabel(); }
    static QStringList nameFilters();
    // Whether a path names an audio file by the dialog's filter.
    static bool isAudioFile(const std::filesystem::path& path);

  signals:
    void askingChanged();

  private:
    std::vector<std::filesystem::path> ask(const QString& prompt, bool multiple, bool folder,
                                           const QString& folderLabel = {});
    void closeFilePanel();

    QEventLoop* loop_ = nullptr;
    bool answered_ = false;
    bool multiple_ = false;
    bool folder_ = false;
    QString prompt_;
    QString folderLabel_;
    std::vector<std::filesystem::path> answer_;
    QPointer<QFileDialog> panel_;
};

}  // namespace velkor::studio
