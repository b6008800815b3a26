/*
 * Hands work from one workspace to another by storing a request and then switching the tab. Each
 * open function fills its pending field, whose signal fires first, and then selects the tab, so a
 * listener on the tab change finds the request in place. A track is turned into a landing request
 * by a static function that keeps no state, with the section tags taken from its lyrics. The text
 * helpers work on grapheme clusters, so an accented letter counts as one character.
 */
#include "velkor/handoff/studio_coordinator.hpp"

#include <QTextBoundaryFinder>

namespace velkor::handoff {

StudioCoordinator::StudioCoordinator(const QStringList& arguments, QObject* parent)
    : QObject(parent) {
    // Written directly, since nothing can be connected to the signal during construction. The
    // argument must match in full.
    if (arguments.contains(openStudioTabArgument)) selectedTab_ = int(AppTab::Studio);
}

void StudioCoordinator::setSelectedTab(int tag) {
    // Selecting the current tab again is silent, so a hand-off to the tab already open is
    // announced by the pending field's signal alone.
    if (tag == selectedTab_) return;
    selectedTab_ = tag;
    emit selectedTabChanged();
}

void StudioCoordinator::setPendingParameters(std::optional<BackendViewModel::MusicParameters> p) {
    // Unlike the tab, a pending field signals on every write, including an equal value or a clear.
    pendingParameters_ = std::move(p);
    emit pendingParametersChanged();
}

void StudioCoordinator::setPendingStemSessionID(std::optional<QUuid> id) {
    pendingStemSessionID_ = id;
    emit pendingStemSessionIDChanged();
}

void StudioCoordinator::setPendingLanding(std::optional<StudioLandingRequest> r) {
    pendingLanding_ = std::move(r);
    emit pendingLandingChanged();
}

void StudioCoordinator::setPendingStemImport(std::optional<StudioStemImportRequest> r) {
    pendingStemImport_ = std::move(r);
    emit pendingStemImportChanged();
}

void StudioCoordinator::openStudioWithParameters(BackendViewModel::MusicParameters parameters) {
    setPendingParameters(std::move(parameters));
    setSelectedTab(AppTab::Create);
}

void StudioCoordinator::openInStudio(const library::Track& track, const QString& audioDirectory) {
    setPendingLanding(landingRequest(track, audioDirectory));
    setSelectedTab(AppTab::Studio);
}

void StudioCoordinator::openStemSessions(std::optional<QUuid> sessionID) {
    setPendingStemSessionID(sessionID);
    setSelectedTab(AppTab::Stems);
}

void StudioCoordinator::openStemsInStudio(StudioStemImportRequest request) {
    setPendingStemImport(std::move(request));
    setSelectedTab(AppTab::Studio);
}

StudioLandingRequest StudioCoordinator::landingRequest(const library::Track& track,
                                                       const QString& audioDirectory) {
    StudioLandingRequest r;
    r.sourceAudioPath = (audioDirectory + "/").toStdString() + track.audioFileName;
    // An original prompt that is present but empty still wins over the title; only its absence
    // lets the title through.
    if (!track.caption.empty())
        r.prompt = track.caption;
    else if (track.originalPrompt)
        r.prompt = *track.originalPrompt;
    else
        r.prompt = track.title;
    r.declaredBPM = track.bpm;
    r.key = track.key;
    r.sectionTags = sectionTags(track.lyrics);
    if (!track.title.empty()) r.projectName = track.title;
    return r;
}

namespace {

// The grapheme clusters of a text.
QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (f.toNextBoundary() != -1) {
        qsizetype end = f.position();
        if (end > start) out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

// First letter of each word upper case, the rest lower; a hyphen starts a word too.
QString capitalised(const QString& text) {
    QString out;
    bool wordStart = true;
    for (const QString& g : graphemes(text)) {
        QChar c = g.front();
        // The cluster's first code unit decides. A digit also ends the word start, so "2nd verse"
        // becomes "2nd Verse".
        if (c.isLetterOrNumber()) {
            out += wordStart ? g.toUpper() : g.toLower();
            wordStart = false;
        } else {
            out += g;
            // An apostrophe does not start a word: "don't" becomes "Don't".
            wordStart = c != '\'';
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> StudioCoordinator::sectionTags(const std::optional<std::string>& lyrics) {
    std::vector<std::string> tags;
    if (!lyrics || lyrics->empty()) return tags;
    QStringList g = graphemes(QString::fromStdString(*lyrics));
    qsizetype pos = 0;
    while (true) {
        qsizetype open = g.indexOf("[", pos);
        if (open < 0) break;
        qsizetype close = g.indexOf("]", open + 1);
        // An unclosed bracket ends the scan, keeping the tags found so far.
        if (close < 0) break;
        qsizetype a = open + 1, b = close;
        while (a < b && (g[a] == " " || g[a] == "\t"))
            ++a;
        while (b > a && (g[b - 1] == " " || g[b - 1] == "\t"))
            --b;
        // The limit of 24 clusters applies after trimming.
        if (b > a && b - a <= 24)
            tags.push_back(capitalised(g.mid(a, b - a).join("")).toStdString());
        // Brackets do not nest: "[[Drop]]" pairs the first "[" with the first "]" and gives
        // "[Drop".
        pos = close + 1;
    }
    return tags;
}

}  // namespace velkor::handoff
