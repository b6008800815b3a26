#pragma once
// The publisher's sign-in state and published catalogue (not built yet):
// signed out, nothing loaded, nothing restored and no callback URL acted on.
// Tests set the catalogue to see the library's published marks.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace velkor::publisher {

// One published track of the site's catalogue.
struct CatalogueTrack {
    std::string trackId;        // the site's id of the published track
    std::string studioTrackId;  // the library track's id, upper-case UUID text
    bool operator==(const CatalogueTrack&) const = default;
};

struct AuthState {
    struct Authenticated {
        std::string userId;
        bool operator==(const Authenticated&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NotAuthenticated {
        bool operator==(const NotAuthenticated&) const = default;
    };
    std::variant<NotAuthenticated, Authenticated, Failed> value;
    static AuthState authenticated(std::string userId) { return {Authenticated{std::move(userId)}}; }
    static AuthState failed(std::string message) { return {Failed{std::move(message)}}; }
    static AuthState notAuthenticated() { return {NotAuthenticated{}}; }
    bool operator==(const AuthState&) const = default;
};

struct CatalogueLoadState {
    enum class Kind { idle, loading, loaded, failed };
    Kind kind = Kind::idle;
    int trackCount = 0;   // loaded
    std::string message;  // failed
    bool operator==(const CatalogueLoadState&) const = default;
};

// The UUID text a catalogue track names its library track by.
inline std::string studioTrackIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

class PublisherStore final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void loadAuthState() {}
    // Returns whether the URL was the store's own sign-in callback: never here.
    bool handleAuthCallback(const QUrl&) { return false; }

    const AuthState& authState() const { return authState_; }
    const CatalogueLoadState& catalogueState() const { return catalogueState_; }
    const std::vector<CatalogueTrack>& catalogue() const { return catalogue_; }

    // The `studioTrackId` texts of the loaded catalogue, empty ones skipped.
    const std::set<std::string>& publishedStudioTrackIds() const { return publishedIds_; }
    bool isPublished(const QUuid& trackId) const {
        return publishedIds_.contains(studioTrackIdText(trackId));
    }
    // The first loaded catalogue track of the library track with this id.
    std::optional<CatalogueTrack> catalogueTrackForLibraryTrack(const QUuid& trackId) const;

    // Tests: a loaded catalogue.
    void setCatalogueForTesting(std::vector<CatalogueTrack> tracks);

  signals:
    void authStateChanged();
    void catalogueChanged();

  private:
    AuthState authState_ = AuthState::notAuthenticated();
    CatalogueLoadState catalogueState_;
    std::vector<CatalogueTrack> catalogue_;
    std::set<std::string> publishedIds_;
};

}  // namespace velkor::publisher
