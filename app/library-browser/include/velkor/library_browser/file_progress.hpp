#pragma once
// The Library tab's progress dialog of the library store's operations on
// files: shown once one has run for 0.5 s, with how far it is, and Cancel
// once the whole looks longer than 2 s. Made by the tab's presenter over its
// library store. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace velkor::library_browser {

class LibraryViewPresenter;

class FileProgressPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showFileProgress READ showFileProgress NOTIFY fileProgressChanged FINAL)
    Q_PROPERTY(QString fileProgressText READ fileProgressText NOTIFY fileProgressChanged FINAL)
    Q_PROPERTY(bool fileProgressCancellable READ fileProgressCancellable NOTIFY fileProgressChanged FINAL)

  public:
    static constexpr double fileProgressDelay = 0.5;
    static constexpr double fileCancelAfter = 2.0;

    explicit FileProgressPresenter(const LibraryViewPresenter& tab);

    bool showFileProgress() const;
    // "Moving audio files... 120 of 2000", or "Deleting ...".
    QString fileProgressText() const;
    bool fileProgressCancellable() const;
    Q_INVOKABLE void cancelFileWork();

  signals:
    // The store's operation on files started, moved on, passed 0.5 s or 2 s, or ended.
    void fileProgressChanged();

  private:
    const LibraryViewPresenter& tab_;
};

}  // namespace velkor::library_browser
