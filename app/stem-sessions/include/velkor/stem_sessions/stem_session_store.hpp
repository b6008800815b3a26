#pragma once
// Stem sessions as the Create tab makes them: a session from a set of stem
// files, its source track and the settings that made it. This store checks
// that at least one stem file can be read and answers a document with a
// fresh id; it keeps the last request in memory and copies or saves nothing
// yet. GUI thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "velkor/library/track.hpp"

namespace velkor::stem_sessions {

struct StemSessionDocument {
    QUuid id;
    QString name;
    bool operator==(const StemSessionDocument&) const = default;
};

struct StemSessionStoreError {
    enum class Code { noReadableStems };
    Code code = Code::noReadableStems;
    // The sentence the user reads.
    QString localizedDescription() const;
    bool operator==(const StemSessionStoreError&) const = default;
};

// One stem: its display name and its file.
using StemSessionStem = std::pair<QString, QUrl>;

// What `createSession` was asked, as given.
struct StemSessionRequest {
    QString name;
    std::vector<StemSessionStem> stems;
    std::optional<QUuid> sourceTrackId;
    std::optional<library::GenerationParams> generationParams;
    QString originAction;
    QString originDetail;
    bool operator==(const StemSessionRequest&) const = default;
};

class StemSessionStore : public QObject {
    Q_OBJECT
  public:
    explicit StemSessionStore(QObject* parent = nullptr) : QObject(parent) {}

    // Fails with `noReadableStems` when none of the stem files opens for reading.
    std::expected<StemSessionDocument, StemSessionStoreError> createSession(
        const QString& name, const std::vector<StemSessionStem>& stems,
        std::optional<QUuid> sourceTrackId,
        std::optional<library::GenerationParams> generationParams, const QString& originAction,
        const QString& originDetail);

    // The last request that made a session and the document it made; none before the first.
    const std::optional<StemSessionRequest>& lastRequest() const { return lastRequest_; }
    const std::optional<StemSessionDocument>& lastDocument() const { return lastDocument_; }

  private:
    std::optional<StemSessionRequest> lastRequest_;
    std::optional<StemSessionDocument> lastDocument_;
};

}  // namespace velkor::stem_sessions
