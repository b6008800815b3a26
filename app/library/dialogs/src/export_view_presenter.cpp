/*
 * Keeps the choices of an export dialog (tracks, format, bitrate, destination folder) and turns
 * them into display texts and, on export, into an ExportRequest sent by signal. Values derived
 * from several fields are watched through a Face: a setter takes face() before it changes anything
 * and hands it to announce() afterwards, which signals only what differs. The work of exporting is
 * left to whoever receives exportRequested. restart() brings the presenter back to its starting
 * choices for a new set of tracks.
 */
#include "velkor/library/dialogs/export_view_presenter.hpp"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velkor::library::dialogs {

namespace {

// Feeds the size estimate only. The bitrate counts just for m4a; the last return serves a value
// outside the named formats.
int exportKbps(ExportFormat f, int bitrate) {
    switch (f) {
        case ExportFormat::wav:
            return 1411;
        case ExportFormat::flac:
            return 900;
        case ExportFormat::m4a:
            return bitrate;
    }
    return 1411;
}

}  // namespace

ExportViewPresenter::ExportViewPresenter(QObject* parent)
    : ExportViewPresenter({}, QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
                          parent) {}

ExportViewPresenter::ExportViewPresenter(std::vector<Track> tracks, const QString& homeFolder,
                                         QObject* parent)
    : QObject(parent), tracks_(std::move(tracks)), chooser_(new foundation::FolderChooser(this)) {
    // With an empty home folder no destination is set here, and destinationText() then shows its
    // prompt.
    if (!homeFolder.isEmpty()) destination_ = homeFolder;
}

void ExportViewPresenter::setTracks(std::vector<Track> tracks) {
    const Face before = face();
    // tracksChanged follows the count, which headerText() shows. Other tracks of the same number
    // can still move the estimate through announce().
    const bool countMoved = tracks.size() != tracks_.size();
    tracks_ = std::move(tracks);
    if (countMoved) emit tracksChanged();
    announce(before);
}

void ExportViewPresenter::restart(std::vector<Track> tracks) {
    // Taken before the first step, so the closing announce() also covers destination_ and
    // exporting_, which are written here directly. The setters in between announce their own
    // changes as well.
    const Face before = face();
    setTracks(std::move(tracks));
    setFormat(ExportFormat::wav);
    setBitrateValue(256);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const std::optional<QString> start =
        home.isEmpty() ? std::nullopt : std::optional<QString>(home);
    if (destination_ != start) {
        destination_ = start;
        emit destinationChanged();
    }
    if (exporting_) {
        exporting_ = false;
        emit exportingChanged();
    }
    announce(before);
}

void ExportViewPresenter::setFormat(ExportFormat f) {
    if (f == format_) return;
    const Face before = face();
    format_ = f;
    // The slider starts at 128: a lower bitrate kept from elsewhere is raised.
    const bool raised = f == ExportFormat::m4a && bitrate_ < 128;
    // Both fields are set before either signal, so a listener to formatChanged already reads the
    // raised bitrate. A bitrate of 96 set under wav becomes 128 on the switch to m4a.
    if (raised) bitrate_ = 128;
    emit formatChanged();
    if (raised) emit bitrateChanged();
    announce(before);
}

void ExportViewPresenter::setFormatIndex(int index) {
    // The index follows exporting::allCases(), the same order as formatNames(). An index outside
    // it, such as -1 for no selection, changes nothing.
    if (index < 0 || index >= int(exporting::allCases().size())) return;
    setFormat(exporting::allCases()[std::size_t(index)]);
}

void ExportViewPresenter::setBitrateValue(double kbps) {
    if (!std::isfinite(kbps)) return;
    const double limit = double(std::numeric_limits<int>::max());
    // Drops the fraction, so 192.9 is stored as 192. The clamp must come before the cast, because
    // converting a double beyond the range of int is undefined.
    const int stored = int(std::clamp(std::trunc(kbps), -limit, limit));
    if (stored == bitrate_) return;
    const Face before = face();
    bitrate_ = stored;
    emit bitrateChanged();
    announce(before);
}

void ExportViewPresenter::chooseFolder() {
    if (!chooseEnabled()) return;
    chooser_->ask("Choose export destination folder", destination_.value_or(QString()),
                  [this](const foundation::FolderChoice& c) {
                      // A failure and a cancel keep the earlier folder.
                      if (c.outcome != foundation::FolderChoice::Outcome::chosen) return;
                      if (c.folder == destination_) return;
                      destination_ = c.folder;
                      emit destinationChanged();
                  });
}

void ExportViewPresenter::exportTracks() {
    if (!exportEnabled()) return;
    const Face before = face();
    // Set and announced before the request goes out, so a directly connected receiver already sees
    // the export as running. restart() puts it back to false.
    exporting_ = true;
    emit exportingChanged();
    announce(before);
    emit exportRequested(request());
}

void ExportViewPresenter::cancel() {
    if (cancelEnabled()) emit dismissRequested();
}

ExportRequest ExportViewPresenter::request() const {
    ExportRequest r;
    r.tracks = tracks_;
    r.format = format_;
    // For the other formats the request's bitrate keeps its default, whatever bitrate_ holds.
    if (format_ == ExportFormat::m4a) r.bitrateKbps = bitrate_;
    r.destination = destination_;
    return r;
}

double ExportViewPresenter::totalDuration() const {
    double total = 0;
    for (const Track& t : tracks_)
        total += t.duration;
    return total;
}

double ExportViewPresenter::estimatedFileSizeMB() const {
    // Kilobits times 0.125 are kilobytes, and 1024 of those count as one MB. A 60 second wav gives
    // 1411 * 60 * 0.125 / 1024, shown as 10.3. The duration counts as at least one second, so an
    // empty list still gives a small nonzero size.
    return exportKbps(format_, bitrate_) * std::max(totalDuration(), 1.0) * 0.125 / 1024;
}

QStringList ExportViewPresenter::formatNames() {
    QStringList names;
    for (ExportFormat f : exporting::allCases())
        names << QString::fromUtf8(rawValue(f).data(), qsizetype(rawValue(f).size()));
    return names;
}

QString ExportViewPresenter::destinationShown() const {
    // For display only; request() passes the folder on as stored.
    return destination_ ? QDir::toNativeSeparators(*destination_) : QString();
}

QString ExportViewPresenter::destinationText() const {
    return destination_ ? destinationShown() : QStringLiteral("Choose a destination folder");
}

QString ExportViewPresenter::headerText() const {
    return QString::number(tracks_.size()) + " track(s) selected";
}

QString ExportViewPresenter::qualityText() const {
    return QString::number(bitrate_) + " kbps";
}

QString ExportViewPresenter::qualityDescription() const {
    return QString::number(bitrate_) + " kilobits per second";
}

QString ExportViewPresenter::previewFormatText() const {
    return "Format: " + formatNames().at(formatIndex());
}

QString ExportViewPresenter::previewQualityText() const {
    return "Quality: " + qualityText();
}

QString ExportViewPresenter::estimateText() const {
    return "Estimated Size: " + QString::asprintf("%.1f", estimatedFileSizeMB()) + " MB";
}

ExportViewPresenter::Face ExportViewPresenter::face() const {
    // Holds the estimate as its rounded text, so a change too small to alter the shown decimal
    // sends no estimateChanged.
    return {estimateText(), exportEnabled(), cancelEnabled(), chooseEnabled()};
}

void ExportViewPresenter::announce(const Face& before) {
    const Face now = face();
    if (now.estimate != before.estimate) emit estimateChanged();
    if (now.exportEnabled != before.exportEnabled || now.cancelEnabled != before.cancelEnabled ||
        now.chooseEnabled != before.chooseEnabled)
        emit enabledChanged();
}

}  // namespace velkor::library::dialogs
