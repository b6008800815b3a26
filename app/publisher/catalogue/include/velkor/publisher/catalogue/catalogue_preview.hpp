#pragma once
// The stream preview of a published track, shared by the list rows and the
// album rows: the published audio fetched once with one GET, kept as
// "catalogue-" + id + ".m4a" in the publisher's private temporary folder, and
// played from there through the one shared player. The body is taken whole
// into memory and written at once (beside its name, then renamed), so a
// half-written file is never played or kept. Only an http or https answer
// with a status of 200 to 299 is kept: an error page is no preview.

#include <QPointer>
#include <QString>

#include <optional>
#include <string>

#include "velkor/foundation/main_task.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/publisher/catalogue/catalogue_row_state.hpp"
#include "velkor/publisher/publisher_models.hpp"

namespace velkor::publisher::catalogue {

// "catalogue-" + id + ".m4a"; none for an id that is not one plain name.
std::optional<QString> cataloguePreviewFileName(const QString& trackId);
// The preview file's path; none without a plain id or a private folder.
std::optional<QString> cataloguePreviewPath(const QString& trackId);
// The player plays this track's preview file (paused, another file or none: false).
bool isPlayingCataloguePreview(const player::AudioPlayer* player, const QString& trackId);

// A click on a preview button: pauses the track's preview when it plays;
// else plays the preview file, downloading it first when it is missing, with
// `state`'s streaming flag set meanwhile. The task holds the state and the
// player weakly and otherwise runs to its end when its row is gone. A failed
// download writes "[ERROR] [" + `logTag` + "] Stream download failed: " and why.
foundation::MainTask toggleCataloguePlayback(CatalogueTrack track,
                                             QPointer<player::AudioPlayer> player,
                                             QPointer<CatalogueRowState> state,
                                             std::string logTag);

// Tests: the folder preview files go to (none: the publisher's temporary folder).
void setCataloguePreviewFolderForTesting(std::optional<QString> folder);

}  // namespace velkor::publisher::catalogue
