#pragma once
// What lands on the arrangement: the first local audio file imports onto a
// new track; text from the sounds browser ("velkor-sound:" and a path) goes
// to the track under the pointer, any other text is a take placed on the
// clip there. And the badges that say the grid is not the song's own.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"

namespace velkor::studio {

class StudioViewModel;

namespace TimelineDrop {
struct Refuse {
    bool operator==(const Refuse&) const = default;
};
struct ImportFile {
    std::string path;
    bool operator==(const ImportFile&) const = default;
};
struct PlaceSound {
    std::string path;
    engine_client::Uuid trackID;
    int64_t atTicks = 0;
    bool operator==(const PlaceSound&) const = default;
};
struct DropTake {
    std::string takeID;
    engine_client::Uuid trackID;
    int64_t atTicks = 0;
    bool operator==(const DropTake&) const = default;
};
using Outcome = std::variant<Refuse, ImportFile, PlaceSound, DropTake>;
}  // namespace TimelineDrop

struct TimelineDropPlace {
    std::vector<StudioRowLayout> rows;
    int64_t scroll = 0;
    double pxPerTick = 0.025;
    double scrollY = 0;
};

// `localFiles` are the dropped URLs' local paths in drag order, empty for
// URLs that are not local files; `text` is the dropped text, if any.
TimelineDrop::Outcome timelineDrop(const TimelineDropPlace& place,
                                   const std::vector<std::string>& localFiles,
                                   const std::optional<std::string>& text, double x, double y);

// The tempo badges of a snapshot: the tempo row when no tempo was detected,
// the metre row when the song asked for one the grid does not follow.
struct TimelineTempoBadges {
    bool tempoRow = false;
    bool metreRow = false;
    std::string metreText;
    std::string metreAccessible;
    bool operator==(const TimelineTempoBadges&) const = default;
};
TimelineTempoBadges timelineTempoBadges(const engine_client::StudioProjectSnapshot* snapshot);
// The tempo as the alert's field first shows it: "%.3g".
std::string tempoAlertText(double bpm);

class StudioTimelineDrops : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioTimelineDrops)
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(bool tempoRow READ tempoRow NOTIFY badgesChanged FINAL)
    Q_PROPERTY(bool metreRow READ metreRow NOTIFY badgesChanged FINAL)
    Q_PROPERTY(QString metreText READ metreText NOTIFY badgesChanged FINAL)
    Q_PROPERTY(QString metreAccessible READ metreAccessible NOTIFY badgesChanged FINAL)
    Q_PROPERTY(QString tempoText READ tempoText NOTIFY badgesChanged FINAL)

  public:
    explicit StudioTimelineDrops(QObject* parent = nullptr);
    QObject* model() const { return modelObject_; }
    void setModel(QObject* model);
    bool tempoRow() const { return badges_.tempoRow; }
    bool metreRow() const { return badges_.metreRow; }
    QString metreText() const { return QString::fromStdString(badges_.metreText); }
    QString metreAccessible() const { return QString::fromStdString(badges_.metreAccessible); }
    QString tempoText() const;

    // The drop's acceptance.
    Q_INVOKABLE bool handleDrop(const QList<QUrl>& urls, const QString& text, bool hasText,
                                QPointF point, QSizeF viewport);

  signals:
    void modelChanged();
    void badgesChanged();

  private:
    void refresh();
    QPointer<StudioViewModel> model_;
    QObject* modelObject_ = nullptr;
    QMetaObject::Connection snapshotConnection_;
    TimelineTempoBadges badges_;
};

}  // namespace velkor::studio
