#pragma once
// How the Stems tab names and colours a stem's kind: "Vocals", "Drums",
// "Bass", "Other", and "Audio" for an imported stem or one of no kind, in
// the studio's stem colours.

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::stem_sessions::views {

QString stemKindLabel(std::optional<engine_client::StudioStemKind> kind);
QColor stemKindColor(std::optional<engine_client::StudioStemKind> kind);
// Each stem's kind label once, where it first occurs, joined by ", ".
QString stemPartsSummary(const std::vector<store::SessionStem>& stems);

}  // namespace velkor::stem_sessions::views
