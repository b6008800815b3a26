#pragma once
// The Create tab's rules that need no window: version labels and notes, the
// staging title and file name of a finished version, where each job of a run
// goes, the workspace's width rule, the default sections, the hand-off of
// parameters from another tab and when the stem-session row shows.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/generation/generation_job.hpp"
#include "velkor/generation/params/session_records.hpp"

namespace velkor::create {

// "A" to "Z" for the first 26 versions (0-based position 0 to 25), then the
// version's number: position 26 is "27".
std::string versionLabel(std::int64_t position);
// "Version " and the label.
std::string versionTitle(const std::string& label);
// The note of a finished version by its position in the list.
std::string generateVariantNote(std::int64_t index);

// The staging title from the job's style and the version's label. Lengths
// and the cut count user-perceived characters, so a cut never splits an
// accented letter or an emoji.
std::string stagingTitle(const std::string& style, const std::string& label);

// The audio file's name relative to the staging folder: the rest of the path
// when it lies under that folder (the folder and a separator begin it), else
// "<SESSION-UUID>/<file name>".
std::string stagingFileName(const QString& audioPath, const QString& stagingDirectory,
                            const QUuid& sessionId);

// A file path cleaned and made absolute, the form two paths are compared in;
// a local file URL's text is read as its path.
QString comparablePath(const QString& pathOrFileURL);
// Whether the path lies inside the folder (below it, not the folder itself),
// both compared cleaned and absolute: "/a/Staging2/x" is not inside "/a/Staging".
bool liesInside(const QString& path, const QString& folder);

// The target `auto` mode sends every job of a run to.
generation::GenerationTarget autoTarget(const QString& serverURL, const QString& cloudKey);
// The target of the i-th job of a run.
generation::GenerationTarget targetOf(ai_settings::GenerationMode mode, std::int64_t i,
                                      generation::GenerationTarget autoChoice);

// The width the hosted views lay out in: the container less 48, at least 320.
double availableWidth(double containerWidth);

// The fixed demonstration layout of a 170-second song.
std::vector<generation::params::Section> defaultSections();

// Another tab's parameters laid over the form's: style, duration and count
// always, tempo, key and lyrics only when given.
generation::params::MusicParameters applyHandOff(
    generation::params::MusicParameters p, const backend::BackendViewModel::MusicParameters& h);

// Whether the "Open as Stem Session" row shows: extract mode and a ready
// version with an audio path.
bool showsStemSessionRow(generation::params::StudioGenerationMode mode,
                         const std::vector<generation::params::Variant>& variants);

// The card's note while its job waits, by target.
std::string queuedNote(generation::GenerationTarget t);

// The result's tempo, key and duration from a metadata object; any other
// form of a member, or metadata that is no object, counts as absent.
struct ResultValues {
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<double> duration;
};
ResultValues resultValues(const foundation::JSONValue& metadata);

}  // namespace velkor::create
