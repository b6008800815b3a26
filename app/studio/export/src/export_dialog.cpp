/*
 * Carries the sheet's choices to the engine and the engine's answers back to the sheet. Setters
 * store a value and emit `changed`, upon which the view reads the derived getters again. Each run
 * follows the same path: begin, build a request from the current state, await the engine, finish
 * with an outcome. Labels, card rows and origin shares come from the export model and paths from
 * the naming functions, so what stays here is state, the rules for starting a run and conversion
 * between Qt and standard strings.
 */
#include "velkor/studio/export/export_dialog.hpp"

#include <QFontDatabase>
#include <QVariantMap>

#include <cstdio>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::studio {

namespace ec = engine_client;

// Reads the default in a fresh set of seams, once per process; seams given to a particular engine
// do not change this text.
QString publishing_site_name() {
    static const QString name = QString::fromStdString(ec::RealStudioEngineSeams{}.publishingHost);
    return name;
}

namespace {

// Passes the size along because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Builds one choice list from an enum array, the label overload being picked by the enum type.
// "name" is what the matching name setter parses back; "label" is for display only.
template <class E, size_t N>
QVariantList options_of(const E (&all)[N]) {
    QVariantList out;
    for (E e : all)
        out.push_back(QVariantMap{{"name", qs(ec::raw_value(e))}, {"label", qs(export_label(e))}});
    return out;
}

}  // namespace

StudioExportDialog::StudioExportDialog(StudioViewModel& model, QString folder, QObject* parent)
    : QObject(parent), model_(model), folder_(std::move(folder)) {
    // Chains signal to signal, so a new loop or project name refreshes the sheet without a handler
    // here.
    connect(&model_, &StudioViewModel::snapshotChanged, this, &StudioExportDialog::changed);
}

// The earlier format is not remembered: going from master with AAC to stems and back leaves WAV.
// The signal comes after both fields are set, so listeners see them agree.
void StudioExportDialog::setScope(StudioExportScope s) {
    scope_ = s;
    // Stems are always WAV; the other scopes keep the format as it was.
    if (s == StudioExportScope::stems) format_ = StudioExportFormat::wav;
    emit changed();
}

void StudioExportDialog::setFormat(StudioExportFormat f) {
    format_ = f;
    emit changed();
}

void StudioExportDialog::setLoudness(StudioLoudnessTarget t) {
    loudness_ = t;
    emit changed();
}

void StudioExportDialog::setIncludeManifest(bool on) {
    includeManifest_ = on;
    emit changed();
}

void StudioExportDialog::setFolder(const QString& f) {
    folder_ = f;
    emit changed();
}

QString StudioExportDialog::scopeName() const {
    return qs(ec::raw_value(scope_));
}
// An unknown name changes nothing and emits nothing. A known one goes through setScope, so the
// rule for stems holds here too.
void StudioExportDialog::setScopeName(const QString& n) {
    if (auto s = ec::from_raw<StudioExportScope>(n.toStdString())) setScope(*s);
}
QString StudioExportDialog::formatName() const {
    return qs(ec::raw_value(format_));
}
void StudioExportDialog::setFormatName(const QString& n) {
    if (auto f = ec::from_raw<StudioExportFormat>(n.toStdString())) setFormat(*f);
}
QString StudioExportDialog::loudnessName() const {
    return qs(ec::raw_value(loudness_));
}
void StudioExportDialog::setLoudnessName(const QString& n) {
    if (auto t = ec::from_raw<StudioLoudnessTarget>(n.toStdString())) setLoudness(*t);
}

QVariantList StudioExportDialog::scopeOptions() const {
    return options_of(kExportScopes);
}
QVariantList StudioExportDialog::formatOptions() const {
    return options_of(kExportFormats);
}
QVariantList StudioExportDialog::loudnessOptions() const {
    return options_of(kLoudnessTargets);
}

QString StudioExportDialog::projectName() const {
    const auto& s = model_.snapshot();
    return s ? QString::fromStdString(s->name) : u"Untitled"_qs;
}

std::optional<StudioBarRange> StudioExportDialog::barRange() const {
    return export_bar_range(model_.snapshot(), model_.barGrid());
}

QString StudioExportDialog::regionLine() const {
    const auto r = barRange();
    if (!r)
        return u"No loop set. Drag in the loop strip just under the bar numbers, or press the "
               u"Loop button in the transport bar, then come back here."_qs;
    return u"Region: bar %1 to bar %2"_qs.arg(r->first).arg(r->second);
}

// A run in progress blocks every scope; a missing loop blocks only the region scope.
bool StudioExportDialog::exportEnabled() const {
    return !busy_ && (scope_ != StudioExportScope::region || barRange().has_value());
}

// runExport takes its path from here too, so the path shown and the path written follow the same
// rule.
QString StudioExportDialog::resolvedOutput() const {
    return resolved_export_output(folder_, projectName(), scope_, format_, barRange());
}

QString StudioExportDialog::loudnessHelp() const {
    return qs(loudness_help(loudness_));
}

QString StudioExportDialog::publishLabel() const {
    return u"Publish to "_qs + publishing_site_name();
}

QString StudioExportDialog::publishHelp() const {
    return u"Reuses the existing "_qs + publishing_site_name() +
           u" publisher (certs minted server-side); the manifest travels with it."_qs;
}

QString StudioExportDialog::monoFamily() const {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// A URL that is not a local file is ignored and the folder stays as it was.
void StudioExportDialog::setFolderUrl(const QUrl& url) {
    if (url.isLocalFile()) setFolder(url.toLocalFile());
}

// Drops the previous outcome at once, so an old result card does not stand beside a new run.
void StudioExportDialog::begin() {
    busy_ = true;
    outcome_.reset();
    emit changed();
}

// Both fields are set before the single signal, so a listener that finds `busy` false also finds
// the result.
void StudioExportDialog::finish(StudioExportOutcome o) {
    outcome_ = std::move(o);
    busy_ = false;
    emit changed();
}

// Copies the choices into the request before awaiting. The setters stay usable during a run, and
// what they change then applies to the next one.
foundation::MainTask StudioExportDialog::runExport() {
    begin();
    const QString path = resolvedOutput();
    ensure_export_folder(folder_);
    StudioExportRequest r;
    r.scope = scope_;
    r.format = format_;
    r.loudness = loudness_;
    r.includeManifest = includeManifest_;
    r.outputPath = path.toStdString();
    // The loop as it is now, not as it was when the sheet opened.
    const auto& s = model_.snapshot();
    // exportEnabled has already asked for a loop, but a direct call to runExport has not, so it is
    // tested again. The snapshot reference is used only before the await, after which the model
    // may hold another snapshot.
    if (scope_ == StudioExportScope::region && s && s->transport.loopRegion) {
        r.regionStartTicks = s->transport.loopRegion->lower;
        r.regionEndTicks = s->transport.loopRegion->upper;
    }
    StudioExportOutcome o = co_await model_.engine().exportAudio(std::move(r));
    finish(std::move(o));
}

foundation::MainTask StudioExportDialog::runManifestOnly() {
    begin();
    ensure_export_folder(folder_);
    // Scope, format and loudness play no part. A project called "My/Song" gives
    // "My_Song.manifest.json".
    const QString path =
        export_path_in(folder_, sanitized_export_name(projectName()) + u".manifest.json"_qs);
    StudioExportOutcome o = co_await model_.engine().writeManifest(path.toStdString());
    finish(std::move(o));
}

foundation::MainTask StudioExportDialog::runPublish() {
    begin();
    // Sends the name and the manifest choice only; neither the chosen folder nor the loudness goes
    // along.
    ec::StudioPublishRequest r{projectName().toStdString(), includeManifest_};
    ec::StudioCommandResult result = co_await model_.engine().publishToVelkor(std::move(r));
    // Only a master and manifest are prepared; the card tells what the
    // engine said rather than claiming a publication.
    StudioExportOutcome o;
    o.ok = result.ok;
    o.message = result.message;
    // The card leaves out a message that comes with a success, so the engine's text is also stored
    // as the output path and appears as the "output" row. After a failure it appears as the
    // "message" row.
    if (result.ok && result.message) o.outputPath = result.message;
    finish(std::move(o));
}

// The task is not kept; callers learn of the end through `changed` and `busy`.
void StudioExportDialog::startExport() {
    if (exportEnabled()) runExport();
}

void StudioExportDialog::startManifestOnly() {
    if (!busy_) runManifestOnly();
}

void StudioExportDialog::startPublish() {
    if (!busy_) runPublish();
}

QVariantList StudioExportDialog::cardRows() const {
    QVariantList rows;
    if (!outcome_) return rows;
    for (const auto& r : export_card_rows(*outcome_))
        rows.push_back(QVariantMap{{"kind", QString::fromStdString(r.kind)},
                                   {"text", QString::fromStdString(r.text)}});
    return rows;
}

StudioProvenancePreview StudioExportDialog::provenance() const {
    return StudioProvenancePreview::from(model_.snapshot());
}

QString StudioExportDialog::provenanceSummary() const {
    return QString::fromStdString(provenance().summaryLine());
}

double StudioExportDialog::generatedShare() const {
    // Derived from the rounded percentage: one third becomes 33 and then 0.33.
    return static_cast<double>(provenance().generatedPct) / 100.0;
}

QVariantList StudioExportDialog::provenanceLegend() const {
    const auto p = provenance();
    QVariantList out;
    for (auto o : {StudioClipOrigin::generated, StudioClipOrigin::imported,
                   StudioClipOrigin::recorded, StudioClipOrigin::authored}) {
        // Goes by clip count, not length, so a clip too short to reach 1% is listed here though
        // the summary line omits it.
        if (p.clipsOf(o) < 1) continue;
        out.push_back(
            QVariantMap{{"label", QString::number(p.clipsOf(o)) + u' ' + qs(ec::raw_value(o))},
                        {"generated", o == StudioClipOrigin::generated}});
    }
    return out;
}

bool StudioExportDialog::showsAiNote() const {
    return provenance().generatedClips > 0;
}

}  // namespace velkor::studio
