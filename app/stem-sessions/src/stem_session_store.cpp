/*
 * Creates stem sessions from a name and a list of stem files, and words the error for when none
 * can be used. The document returned is also kept with its request as the store's latest pair.
 */
#include "velkor/stem_sessions/stem_session_store.hpp"

#include <QFile>

#include <algorithm>

namespace velkor::stem_sessions {

QString StemSessionStoreError::localizedDescription() const {
    switch (code) {
        case Code::noReadableStems:
            return QStringLiteral("None of the selected files could be added as stems.");
    }
    return {};
}

std::expected<StemSessionDocument, StemSessionStoreError> StemSessionStore::createSession(
    const QString& name, const std::vector<StemSessionStem>& stems,
    std::optional<QUuid> sourceTrackId, std::optional<library::GenerationParams> generationParams,
    const QString& originAction, const QString& originDetail) {
    // One stem that is a local file and opens is enough; an empty list fails.
    const bool readable = std::any_of(stems.begin(), stems.end(), [](const StemSessionStem& s) {
        QFile f(s.second.toLocalFile());
        return s.second.isLocalFile() && f.open(QIODevice::ReadOnly);
    });
    if (!readable) return std::unexpected(StemSessionStoreError{});
    // Set only past the check, so a failed call leaves the previous pair in place.
    lastRequest_ = StemSessionRequest{name,         stems,       sourceTrackId, generationParams,
                                      originAction, originDetail};
    lastDocument_ = StemSessionDocument{QUuid::createUuid(), name};
    return *lastDocument_;
}

}  // namespace velkor::stem_sessions
