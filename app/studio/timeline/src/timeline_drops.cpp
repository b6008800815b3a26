/*
 * Turns a drop on the timeline into one request to the view model, and works out the badges about
 * a song's tempo and metre. timelineDrop decides the outcome from plain values alone; handleDrop
 * gathers those values from the model and carries the outcome out. The badges are worked out again
 * when the model is set or its snapshot changes, and badgesChanged goes out only if they differ.
 */
#include "velkor/studio/timeline/timeline_drops.hpp"

#include <cmath>
#include <cstdio>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

namespace {
constexpr std::string_view kSoundPrefix = "velkor-sound:";
}

// Files win over text: once any URL came, the text is not looked at. An import needs no track or
// tick, so it is decided before the point is read.
TimelineDrop::Outcome timelineDrop(const TimelineDropPlace& place,
                                   const std::vector<std::string>& localFiles,
                                   const std::optional<std::string>& text, double x, double y) {
    // Only the first URL counts; one that is no local file imports nothing.
    if (!localFiles.empty()) {
        if (localFiles.front().empty()) return TimelineDrop::Refuse{};
        return TimelineDrop::ImportFile{localFiles.front()};
    }
    if (!text) return TimelineDrop::Refuse{};
    // A point left of the song's start lands on tick 0.
    const int64_t tick =
        std::max<int64_t>(0, StudioTimelineMath::pxToTicks(x, place.pxPerTick, place.scroll));
    // Undoes the frame's row placement (layout y + header band - scrollY) to get back to layout
    // coordinates.
    const auto row =
        StudioRowLayoutBuilder::row(y - kTimelineHeaderBand + place.scrollY, place.rows);
    if (!row) return TimelineDrop::Refuse{};
    const auto* track = std::get_if<StudioTrackRowKind>(&row->kind);
    // Take lane and automation rows refuse text; only a track row takes it.
    if (!track) return TimelineDrop::Refuse{};
    // "velkor-sound:/a.wav" places the sound "/a.wav"; text without the prefix is passed on whole
    // as a take's id.
    if (text->starts_with(kSoundPrefix) && text->size() > kSoundPrefix.size())
        return TimelineDrop::PlaceSound{text->substr(kSoundPrefix.size()), track->trackID, tick};
    return TimelineDrop::DropTake{*text, track->trackID, tick};
}

TimelineTempoBadges timelineTempoBadges(const engine_client::StudioProjectSnapshot* s) {
    TimelineTempoBadges b;
    if (!s ||
        engine_client::StudioTempoTruth::messages(s->tempoConfidence, s->timeSignature).empty())
        return b;
    b.tempoRow = s->tempoConfidence <= 0;
    const auto& ts = s->timeSignature;
    // A 3/4 song reads "Grid is 4/4 (v1); song requested 3/4".
    if (ts.beatsPerBar != 4 || ts.beatUnit != 4) {
        b.metreRow = true;
        const auto n = std::to_string(ts.beatsPerBar), d = std::to_string(ts.beatUnit);
        b.metreText = "Grid is 4/4 (v1); song requested " + n + "/" + d;
        b.metreAccessible = "Grid is 4/4 version 1; song requested " + n + " slash " + d;
    }
    return b;
}

std::string tempoAlertText(double bpm) {
    char buffer[32];
    // Three significant digits, trailing zeros dropped: 92.46 gives "92.5", 128.4 gives "128".
    std::snprintf(buffer, sizeof buffer, "%.3g", bpm);
    return buffer;
}

StudioTimelineDrops::StudioTimelineDrops(QObject* parent) : QObject(parent) {}

void StudioTimelineDrops::setModel(QObject* model) {
    if (model == modelObject_) return;
    // Must come before the new connection overwrites the handle, or the old model would go on
    // triggering refresh.
    QObject::disconnect(snapshotConnection_);
    modelObject_ = model;
    // Null for an object of another type; refresh then puts the badges back to their defaults.
    model_ = qobject_cast<StudioViewModel*>(model);
    if (model_)
        snapshotConnection_ =
            connect(model_, &StudioViewModel::snapshotChanged, this, &StudioTimelineDrops::refresh);
    emit modelChanged();
    refresh();
}

void StudioTimelineDrops::refresh() {
    auto b = timelineTempoBadges(model_ && model_->snapshot() ? &*model_->snapshot() : nullptr);
    if (b == badges_) return;
    badges_ = std::move(b);
    emit badgesChanged();
}

QString StudioTimelineDrops::tempoText() const {
    if (!model_ || !model_->snapshot()) return QString();
    return QString::fromStdString(tempoAlertText(model_->snapshot()->tempoBPM));
}

bool StudioTimelineDrops::handleDrop(const QList<QUrl>& urls, const QString& text, bool hasText,
                                     QPointF point, QSizeF viewport) {
    if (!model_) return false;
    std::vector<std::string> files;
    // A non-local URL keeps its place as an empty string, so that timelineDrop refuses it rather
    // than falling through to a later file or the text.
    for (const auto& u : urls)
        files.push_back(u.isLocalFile() ? u.toLocalFile().toStdString() : std::string());
    // The scroll is taken at the moment of the drop, since the effective scroll can run ahead of
    // the stored one.
    TimelineDropPlace place{
        timelineRows(*model_),
        model_->effectiveScrollTicks(foundation::app_scheduler().uptime(), viewport.width()),
        model_->pxPerTick(), model_->scrollY()};
    const auto outcome =
        timelineDrop(place, files, hasText ? std::optional(text.toStdString()) : std::nullopt,
                     point.x(), point.y());
    if (const auto* f = std::get_if<TimelineDrop::ImportFile>(&outcome)) {
        if (!model_->snapshot()) {
            model_->setImportStatus("Create or open a project before importing audio.");
            model_->setImportProgress(0);
        } else {
            model_->importAudio(f->path, std::nullopt, true, std::nullopt);
        }
        // Handled even with no project open: the status message is the answer to the drop.
        return true;
    }
    if (const auto* p = std::get_if<TimelineDrop::PlaceSound>(&outcome)) {
        model_->placeSound(p->path, p->trackID, p->atTicks);
        return true;
    }
    if (const auto* t = std::get_if<TimelineDrop::DropTake>(&outcome)) {
        model_->dropTake(t->takeID, t->trackID, t->atTicks);
        return true;
    }
    return false;
}

}  // namespace velkor::studio
