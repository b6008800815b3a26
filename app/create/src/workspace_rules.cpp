/*
 * Answers the workspace's small decisions with functions that keep no state: how versions are
 * named, where their files belong, which target generates them and which values are taken over
 * from elsewhere. Input that fits no case yields a default or an empty result rather than an
 * error. The path comparison in liesInside rests on comparablePath, and the shortening in
 * stagingTitle on graphemeEnds.
 */
#include "velkor/create/workspace_rules.hpp"

#include <QDir>
#include <QUrl>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include "velkor/foundation/id_text.hpp"


namespace velkor::create {

using ai_settings::GenerationMode;
using generation::GenerationTarget;
using generation::params::Section;
using generation::params::StudioGenerationMode;
using generation::params::Variant;
using generation::params::VariantStatus;

std::string versionLabel(std::int64_t position) {
    // Positions count from 0, so 0 is A and 25 is Z. After the letters the number is one higher
    // than the position: 26 gives "27".
    if (position >= 0 && position <= 25) return std::string(1, char('A' + position));
    return std::to_string(position + 1);
}

std::string versionTitle(const std::string& label) {
    return "Version " + label;
}

std::string generateVariantNote(std::int64_t index) {
    switch (index) {
        case 0: return "Original parameters";
        case 1: return "Slightly faster tempo";
        case 2: return "Alternative arrangement";
        case 3: return "Different mood";
        default: return "Experimental variation";
    }
}

namespace {

// The offsets (UTF-16) at which each user-perceived character ends.
std::vector<qsizetype> graphemeEnds(const QString& s) {
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    // The start itself is not listed: a letter followed by an emoji of two UTF-16 units gives 1
    // and 3.
    finder.toStart();
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        ends.push_back(at);
    return ends;
}

}  // namespace

std::string stagingTitle(const std::string& style, const std::string& label) {
    if (style.empty()) return "Untitled Track " + label;
    const QString text = QString::fromStdString(style);
    const std::vector<qsizetype> ends = graphemeEnds(text);
    // The limit counts user-perceived characters, not bytes, so a style of exactly 50 stays whole.
    if (ends.size() <= 50) return style + " (" + label + ")";
    // The end of the 40th character, which exists because there are more than 50. Cutting there
    // cannot split an emoji or a combined letter.
    const QString piece = text.left(ends[39]);
    const qsizetype space = piece.lastIndexOf(QLatin1Char(' '));
    // Cuts after the last space and keeps it as the gap before the bracket. Without a space, 60
    // letters become the first 40 followed by "... (A)".
    if (space >= 0) return piece.left(space + 1).toStdString() + "(" + label + ")";
    return piece.toStdString() + "... (" + label + ")";
}

std::string stagingFileName(const QString& audioPath, const QString& stagingDirectory,
                            const QUuid& sessionId) {
    // The folder itself followed by a separator: "/a/Staging2/x" is not under "/a/Staging".
    const QString prefix = QDir::cleanPath(stagingDirectory) + QLatin1Char('/');
    // An empty folder would make the prefix a bare "/", which every absolute Unix path starts
    // with.
    if (!stagingDirectory.isEmpty() && audioPath.startsWith(prefix))
        return audioPath.mid(prefix.size()).toStdString();
    return foundation::idText(sessionId).toStdString() + "/" +
           QFileInfo(audioPath).fileName().toStdString();
}

// Brings a path or file URL to one absolute spelling, so "/a/b/../c//d" becomes "/a/c/d". Symbolic
// links are not followed.
QString comparablePath(const QString& pathOrFileURL) {
    QString path = pathOrFileURL;
    if (path.startsWith(QLatin1String("file:"))) path = QUrl(path).toLocalFile();
    if (path.isEmpty()) return {};
    return QFileInfo(QDir::cleanPath(path)).absoluteFilePath();
}

bool liesInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString base = comparablePath(folder);
    // The root folder already ends in a separator, and a second one would match nothing. Because
    // of the separator the folder does not lie inside itself.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return comparablePath(path).startsWith(prefix);
}

// A server address wins over a cloud key, and local is what remains when both are empty.
GenerationTarget autoTarget(const QString& serverURL, const QString& cloudKey) {
    if (!serverURL.isEmpty()) return GenerationTarget::remote;
    if (!cloudKey.isEmpty()) return GenerationTarget::cloud;
    return GenerationTarget::local;
}

GenerationTarget targetOf(GenerationMode mode, std::int64_t i, GenerationTarget autoChoice) {
    // The mixed modes alternate by index: with both, versions 0 to 3 go local, remote, local,
    // remote.
    const bool even = i % 2 == 0;
    switch (mode) {
        case GenerationMode::autoMode: return autoChoice;
        case GenerationMode::localOnly: return GenerationTarget::local;
        case GenerationMode::remoteOnly: return GenerationTarget::remote;
        case GenerationMode::both: return even ? GenerationTarget::local : GenerationTarget::remote;
        case GenerationMode::cloudOnly: return GenerationTarget::cloud;
        case GenerationMode::localAndCloud:
            return even ? GenerationTarget::local : GenerationTarget::cloud;
    }
    return GenerationTarget::local;
}

double availableWidth(double containerWidth) {
    // A container 1000 wide leaves 952, while one of 300 still gets 320.
    return std::max(320.0, containerWidth - 48.0);
}

std::vector<Section> defaultSections() {
    // Each section starts where the one before ends, from 0 to 170 without a gap.
    return {{"intro", "Intro", 0, 20, "intro"},     {"verse1", "Verse 1", 20, 60, "verse"},
            {"hook1", "Hook", 60, 90, "hook"},      {"verse2", "Verse 2", 90, 130, "verse"},
            {"hook2", "Hook", 130, 160, "hook"},    {"outro", "Outro", 160, 170, "outro"}};
}

generation::params::MusicParameters applyHandOff(
    generation::params::MusicParameters p, const backend::BackendViewModel::MusicParameters& h) {
    p.style = h.caption;
    p.duration = double(h.duration);
    p.variantCount = h.variantCount;
    // Caption, duration and count replace the old values outright, but these three only when the
    // hand-off has them, so an absent key keeps the one already set.
    if (h.bpm) p.bpm = double(*h.bpm);
    if (h.key) p.key = *h.key;
    if (h.lyrics) p.lyrics = *h.lyrics;
    return p;
}

bool showsStemSessionRow(StudioGenerationMode mode, const std::vector<Variant>& variants) {
    if (mode != StudioGenerationMode::extract) return false;
    // One ready version with an audio file is enough; ready without a path does not count.
    for (const Variant& v : variants)
        if (std::holds_alternative<VariantStatus::ready>(v.status.value) && v.audioPath)
            return true;
    return false;
}

std::string queuedNote(GenerationTarget t) {
    switch (t) {
        case GenerationTarget::local: return "Queued";
        case GenerationTarget::remote: return "Queued (remote)";
        case GenerationTarget::cloud: return "Queued (cloud)";
    }
    return "Queued";
}

ResultValues resultValues(const foundation::JSONValue& metadata) {
    ResultValues out;
    const auto* object = std::get_if<foundation::JSONValue::Object>(&metadata.value);
    if (!object) return out;
    // Each value is taken only if present with the expected type. A bpm sent as text leaves
    // out.bpm as it was, and the other keys are still read.
    if (auto it = object->find("bpm"); it != object->end())
        if (const auto* d = std::get_if<double>(&it->second.value)) out.bpm = *d;
    if (auto it = object->find("key"); it != object->end())
        if (const auto* s = std::get_if<std::string>(&it->second.value)) out.key = *s;
    if (auto it = object->find("duration"); it != object->end())
        if (const auto* d = std::get_if<double>(&it->second.value)) out.duration = *d;
    return out;
}

}  // namespace velkor::create
