#pragma once
// The Library tab's header bar: the texts it shows, what it shows and
// enables, its pickers' lists and positions, the search field's focus, and
// the actions only it offers. Made by the tab's presenter and read from it:
// the query choices, the selection and the stores stay the tab's, since the
// track area and the toolbars share them; the bar reads and writes the ones
// it shows through its own properties. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velkor::library_browser {

class LibraryViewPresenter;

class LibraryHeaderPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    // "3 of 12 track(s)".
    Q_PROPERTY(QString headerCountText READ headerCountText NOTIFY countsChanged FINAL)
    // Play All and Shuffle: something is shown.
    Q_PROPERTY(bool canPlayAll READ canPlayAll NOTIFY countsChanged FINAL)
    Q_PROPERTY(bool showSync READ showSync NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString syncHelp READ syncHelp CONSTANT FINAL)
    Q_PROPERTY(SecondPicker secondPicker READ secondPicker NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool showClear READ showClear NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool showSearchClear READ showSearchClear NOTIFY headerChanged FINAL)
    Q_PROPERTY(bool canExport READ canExport NOTIFY headerChanged FINAL)
    // "All By Album" (the empty value), then the values offered.
    Q_PROPERTY(QStringList valuePickerItems READ valuePickerItems NOTIFY headerChanged FINAL)
    Q_PROPERTY(int valuePickerIndex READ valuePickerIndex NOTIFY headerChanged FINAL)
    Q_PROPERTY(QStringList sortOptions READ sortOptions CONSTANT FINAL)
    Q_PROPERTY(int sortIndex READ sortIndex NOTIFY sortIndexChanged FINAL)
    Q_PROPERTY(int ratingIndex READ ratingIndex NOTIFY ratingIndexChanged FINAL)
    Q_PROPERTY(QStringList filterTypes READ filterTypes CONSTANT FINAL)
    Q_PROPERTY(QStringList ratingFilters READ ratingFilters CONSTANT FINAL)
    // The tab's search text, category (by its text), view mode and selection mode.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(QString filterType READ filterType WRITE setFilterType NOTIFY filterTypeChanged FINAL)
    // A `LibraryViewPresenter::ViewMode`.
    Q_PROPERTY(int viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged FINAL)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionModeChanged FINAL)
    // The search field takes the keys when this turns true (the menu's Find).
    Q_PROPERTY(bool isSearchFocused READ isSearchFocused WRITE setIsSearchFocused NOTIFY isSearchFocusedChanged FINAL)

  public:
    // The second filter picker.
    enum SecondPicker { NoPicker, RatingPicker, ValuePicker };
    Q_ENUM(SecondPicker)

    explicit LibraryHeaderPresenter(LibraryViewPresenter& tab);

    QString headerCountText() const;
    bool canPlayAll() const;
    bool showSync() const;
    static QString syncHelp();
    SecondPicker secondPicker() const;
    bool showClear() const;
    bool showSearchClear() const;
    bool canExport() const;
    QStringList valuePickerItems() const;
    int valuePickerIndex() const;
    static QStringList sortOptions();
    static QStringList filterTypes();
    static QStringList ratingFilters();
    int sortIndex() const;
    int ratingIndex() const;
    QString searchText() const;
    void setSearchText(const QString& v);
    QString filterType() const;
    void setFilterType(const QString& v);
    int viewMode() const;
    void setViewMode(int m);
    bool selectionMode() const;
    bool isSearchFocused() const { return isSearchFocused_; }
    void setIsSearchFocused(bool v);

    Q_INVOKABLE void playAll();
    Q_INVOKABLE void shuffleAll();
    // Loads the catalogue first when nothing was tried yet, then opens the review.
    Q_INVOKABLE void sync();
    // Scans the audio folder for files no track has (one scan at a time for
    // the whole application, one more queued behind it).
    Q_INVOKABLE void rescanLibrary();
    Q_INVOKABLE void autoOrganize();
    // The category back to all tracks, without a value or a rating.
    Q_INVOKABLE void clearFilter();
    // The value picker's choice by its position (0: no value).
    Q_INVOKABLE void chooseFilterValue(int index);
    // The sort and rating pickers' choices by position.
    Q_INVOKABLE void chooseSort(int index);
    Q_INVOKABLE void chooseRating(int index);
    // Export, Select and Done: the tab's ticks and current track, shared with
    // the batch toolbar and the rows' selection.
    Q_INVOKABLE void exportFromHeader();
    Q_INVOKABLE void beginSelecting();
    Q_INVOKABLE void endSelecting();
    // The menus' sheets: the artist and album manager, a new artist, a new album.
    Q_INVOKABLE void manageArtistsAndAlbums();
    Q_INVOKABLE void newArtist();
    Q_INVOKABLE void newAlbum();

    // The shown and enabled states read again, signalled on a real change.
    void refresh();

  signals:
    void headerChanged();
    void countsChanged();
    void sortIndexChanged();
    void ratingIndexChanged();
    void searchTextChanged();
    void filterTypeChanged();
    void viewModeChanged();
    void selectionModeChanged();
    void isSearchFocusedChanged();

  private:
    struct Face {
        bool showSync = false;
        SecondPicker picker = NoPicker;
        bool showClear = false;
        bool showSearchClear = false;
        bool canExport = false;
        QStringList valueItems;
        int valueIndex = 0;
        bool operator==(const Face&) const = default;
    };
    Face face() const;

    LibraryViewPresenter& tab_;
    Face face_;
    bool isSearchFocused_{false};
};

}  // namespace velkor::library_browser
