#pragma once
// The Library tab's batch toolbar: shown in selection mode with at least one
// tick, with the count of ticked tracks and its callbacks. Made by the tab's
// presenter, whose ticks and sheets they act on. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace velkor::library_browser {

class LibraryViewPresenter;

class BatchToolbarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showBatchToolbar READ showBatchToolbar NOTIFY batchToolbarChanged FINAL)
    Q_PROPERTY(int selectedTrackCount READ selectedTrackCount NOTIFY selectedTrackCountChanged FINAL)

  public:
    explicit BatchToolbarPresenter(LibraryViewPresenter& tab);

    bool showBatchToolbar() const;
    int selectedTrackCount() const;

    // The callbacks but "Auto-name All": the ticks become exactly the shown
    // tracks, or none (the mode stays); move and delete open their sheet and
    // confirmation; export hands the ticked tracks over.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    Q_INVOKABLE void moveAll();
    Q_INVOKABLE void deleteAll();
    Q_INVOKABLE void exportAll();
    // "Auto-name All": the ticked tracks' copies titled one by one by the back
    // end; the ticks are emptied at once, the mode stays.
    Q_INVOKABLE void autoNameAll();

  signals:
    // Signalled only when the toolbar's shown state really changes.
    void batchToolbarChanged();
    void selectedTrackCountChanged();

  private:
    friend class LibraryViewPresenter;
    // The tab's selection mode or ticks changed.
    void selectionChanged();

    LibraryViewPresenter& tab_;
    bool shown_{false};
};

}  // namespace velkor::library_browser
