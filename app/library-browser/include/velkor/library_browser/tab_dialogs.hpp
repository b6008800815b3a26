#pragma once
// The Library tab's own dialogs around its frame: the artist and album
// manager, the catalogue review, and Import Audio's open panel (asked by the
// tab's import, answered by the view's FileChooserDialog). Made by the tab's
// presenter. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "velkor/foundation/file_chooser.hpp"

namespace velkor::library_browser {

class TabDialogsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showArtistAlbumManager READ showArtistAlbumManager WRITE setShowArtistAlbumManager NOTIFY showArtistAlbumManagerChanged FINAL)
    Q_PROPERTY(bool showSyncReview READ showSyncReview WRITE setShowSyncReview NOTIFY showSyncReviewChanged FINAL)
    Q_PROPERTY(velkor::foundation::FileChooser* importChooser READ importChooser CONSTANT FINAL)

  public:
    using QObject::QObject;

    bool showArtistAlbumManager() const { return showArtistAlbumManager_; }
    void setShowArtistAlbumManager(bool v);
    bool showSyncReview() const { return showSyncReview_; }
    void setShowSyncReview(bool v);
    foundation::FileChooser* importChooser() { return &importChooser_; }
    const foundation::FileChooser* importChooser() const { return &importChooser_; }

  signals:
    void showArtistAlbumManagerChanged();
    void showSyncReviewChanged();

  private:
    bool showArtistAlbumManager_{false};
    bool showSyncReview_{false};
    foundation::FileChooser importChooser_;
};

}  // namespace velkor::library_browser
