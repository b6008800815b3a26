#pragma once
// The sound picker: a modal question for one or several audio files,
// confirmed with "Load". C++ asks and waits the way a modal panel does,
// turning the event loop; a `StudioSoundPickerDialog` in the view answers.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <vector>

class QEventLoop;

namespace velkor::studio {

class StudioSoundPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True from a question until it is answered; the dialog shows meanwhile.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged FINAL)
    // Several files may be chosen (pickMany) or exactly one (pickOne).
    Q_PROPERTY(bool multiple READ multiple NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString prompt READ prompt NOTIFY askingChanged FINAL)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)

  public:
    explicit StudioSoundPicker(QObject* parent = nullptr);
    ~StudioSoundPicker() override;

    // The chosen file; nothing when cancelled, when the answer names no local
    // file, while another question is open, or when the picker goes away.
    std::optional<std::filesystem::path> pickOne(const QString& prompt);
    // The chosen local files in the dialog's order; empty when cancelled.
    std::vector<std::filesystem::path> pickMany(const QString& prompt);

    // The dialog's answer; a single-file question keeps the first file. Only
    // the first answer to a question counts.
    Q_INVOKABLE void accept(const QList<QUrl>& files);
    Q_INVOKABLE void cancel();

    bool asking() const { return loop_ != nullptr; }
    bool multiple() const { return multiple_; }
    QString prompt() const { return prompt_; }
    static QString acceptLabel();
    static QStringList nameFilters();
    // Whether a path names an audio file by the dialog's filter.
    static bool isAudioFile(const std::filesystem::path& path);

  signals:
    void askingChanged();

  private:
    std::vector<std::filesystem::path> ask(const QString& prompt, bool multiple);

    QEventLoop* loop_ = nullptr;
    bool answered_ = false;
    bool multiple_ = false;
    QString prompt_;
    std::vector<std::filesystem::path> answer_;
};

}  // namespace velkor::studio
