#pragma once
// The form's library organisation fields: the artist and album the song is
// filed under, each a text shared with its suggestion field, and the names
// the library offers for them. The lists are rebuilt when the library's
// tracks or the typed artist change; the library's bucket names "Working
// Files" and "Unsorted" are never offered. GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/create/music_parameters_model.hpp"
#include "velkor/foundation/text_binding.hpp"

namespace velkor::library {
class LibraryStore;
}

namespace velkor::create {

// The library's artists without "Working Files", in the library's order.
QStringList artistSuggestions(const std::vector<std::string>& artists);
// The albums without "Unsorted", in the library's order.
QStringList albumSuggestions(const std::vector<std::string>& albums);
// The artist the albums are asked for: any text of one character or more
// (spaces too); none, all albums, for an empty one.
std::optional<std::string> albumFilter(const QString& artist);

class OrganizationFieldsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::create::MusicParametersModel* parameters READ parameters WRITE setParameters
                   NOTIFY parametersChanged FINAL)
    Q_PROPERTY(QObject* library READ library WRITE setLibrary NOTIFY libraryChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* artistText READ artistText CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* albumText READ albumText CONSTANT FINAL)
    Q_PROPERTY(QList<QString> artistSuggestions READ artistSuggestions NOTIFY
                   artistSuggestionsChanged FINAL)
    Q_PROPERTY(
        QList<QString> albumSuggestions READ albumSuggestions NOTIFY albumSuggestionsChanged FINAL)

  public:
    explicit OrganizationFieldsPresenter(QObject* parent = nullptr);

    MusicParametersModel* parameters() const { return parameters_.data(); }
    void setParameters(MusicParametersModel* p);
    QObject* library() const;
    void setLibrary(QObject* o);
    foundation::TextBinding* artistText() { return &artist_; }
    foundation::TextBinding* albumText() { return &album_; }
    const QStringList& artistSuggestions() const { return artists_; }
    const QStringList& albumSuggestions() const { return albums_; }

  signals:
    void parametersChanged();
    void libraryChanged();
    void artistSuggestionsChanged();
    void albumSuggestionsChanged();

  private:
    void rebuild();
    void pullTexts();

    QPointer<MusicParametersModel> parameters_;
    QPointer<library::LibraryStore> library_;
    std::vector<QMetaObject::Connection> parameterWatch_;
    QMetaObject::Connection libraryWatch_;
    foundation::TextBinding artist_;
    foundation::TextBinding album_;
    QStringList artists_;
    QStringList albums_;
};

}  // namespace velkor::create
