#pragma once
// Two pure rule sets of the Stems tab: what a stem is, guessed from its name
// (no audio is looked at), and which solo flags a click on a solo button
// changes, with the undo name of that change.

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::stem_sessions::store {

struct StemKindInference {
    struct Row {
        engine_client::StudioStemKind kind;
        std::vector<std::string_view> fragments;  // lower case, tried in order
    };
    // Tried row by row: "Synth Bass" is bass because bass comes before other.
    static const std::array<Row, 4>& table();

    // The first fragment found in the lower-cased name decides; none: no kind.
    static std::optional<engine_client::StudioStemKind> kind(const QString& name);
    // From the display name, else from the stored file's name without its
    // session folder and the stem's id prefix.
    static std::optional<engine_client::StudioStemKind> kind(const SessionStem& stem);
};

struct StemSoloPlan {
    struct Change {
        QUuid id;
        bool solo = false;
        bool operator==(const Change&) const = default;
    };

    // Additive: the tapped stem toggles. Exclusive: the tapped stem becomes
    // the only soloed one, or, when it already is, solo goes off altogether.
    // An id not among `stems` changes nothing.
    static std::vector<Change> changes(const std::vector<SessionStem>& stems, const QUuid& tapped,
                                       bool additive);
    // "Solo Stem" for no change; else "Solo " or "Unsolo " + the name, after the first change.
    static QString actionName(const std::vector<Change>& changes, const QString& stemName);
};

}  // namespace velkor::stem_sessions::store
