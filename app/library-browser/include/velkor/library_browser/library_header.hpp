#pragma once
// The Library tab's header bar: the texts it shows, what it shows and
// enables, its pickers' lists and positions, and the actions only it offers.
// Made by the tab's presenter and read from it: the query choices, the
// selection and the stores stay the tab's, since the track area and the
// toolbars share them. GUI thread only.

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

    // The shown and enabled states read again, signalled on a real change.
    void refresh();

  signals:
    void headerChanged();
    void countsChanged();
    void sortIndexChanged();
    void ratingIndexChanged();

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
};

}  // namespace velkor::library_browser
