/*
 * Presents the export choices to a view through Qt properties and starts the engine runs behind
 * its buttons. Choices arrive by name through private setters that parse them and pass them to the
 * typed ones. Derived texts and shares are not stored but computed on each read from the choices
 * and the model's snapshot. A start method decides whether a run may begin; the run then marks the
 * object busy, awaits the engine and stores an outcome, from which the card rows are built. One
 * signal announces every kind of change.
 */
#pragma once
// The export sheet's presenter: the user's choices for one presentation, the
// derived texts the sheet shows, and the three runs, each awaiting the engine
// on the main thread. `busy` alone keeps runs apart.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/export/export_model.hpp"
#include "velkor/studio/export/export_naming.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// The publishing site's name, as the engine client's publisher names it.
QString publishing_site_name();

// Holds the model by reference, so the model must outlive it. A run writes to this object again
// after the engine has answered, so the object has to live until `busy` is false.
class StudioExportDialog final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString scope READ scopeName WRITE setScopeName NOTIFY changed)
    Q_PROPERTY(QString format READ formatName WRITE setFormatName NOTIFY changed)
    Q_PROPERTY(QString loudness READ loudnessName WRITE setLoudnessName NOTIFY changed)
    Q_PROPERTY(bool includeManifest READ includeManifest WRITE setIncludeManifest NOTIFY changed)
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString projectName READ projectName NOTIFY changed)
    Q_PROPERTY(QString regionLine READ regionLine NOTIFY changed)
    Q_PROPERTY(bool regionLineWarns READ regionLineWarns NOTIFY changed)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY changed)
    Q_PROPERTY(QString resolvedOutput READ resolvedOutput NOTIFY changed)
    Q_PROPERTY(QString loudnessHelp READ loudnessHelp NOTIFY changed)
    Q_PROPERTY(QVariantList scopeOptions READ scopeOptions CONSTANT)
    Q_PROPERTY(QVariantList formatOptions READ formatOptions CONSTANT)
    Q_PROPERTY(QVariantList loudnessOptions READ loudnessOptions CONSTANT)
    Q_PROPERTY(QString provenanceSummary READ provenanceSummary NOTIFY changed)
    Q_PROPERTY(double generatedShare READ generatedShare NOTIFY changed)
    Q_PROPERTY(QVariantList provenanceLegend READ provenanceLegend NOTIFY changed)
    Q_PROPERTY(bool showsAiNote READ showsAiNote NOTIFY changed)
    Q_PROPERTY(bool hasOutcome READ hasOutcome NOTIFY changed)
    Q_PROPERTY(bool outcomeOk READ outcomeOk NOTIFY changed)
    Q_PROPERTY(QVariantList cardRows READ cardRows NOTIFY changed)
    Q_PROPERTY(QString publishLabel READ publishLabel CONSTANT)
    Q_PROPERTY(QString publishHelp READ publishHelp CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

  public:
    explicit StudioExportDialog(StudioViewModel& model, QString folder = default_export_folder(),
                                QObject* parent = nullptr);

    StudioExportScope scope() const { return scope_; }
    void setScope(StudioExportScope s);
    StudioExportFormat format() const { return format_; }
    void setFormat(StudioExportFormat f);
    StudioLoudnessTarget loudness() const { return loudness_; }
    void setLoudness(StudioLoudnessTarget t);
    bool includeManifest() const { return includeManifest_; }
    void setIncludeManifest(bool on);
    QString folder() const { return folder_; }
    void setFolder(const QString& f);
    bool busy() const { return busy_; }
    // Empty before the first run and again while a run is under way.
    const std::optional<StudioExportOutcome>& outcome() const { return outcome_; }

    QString projectName() const;
    std::optional<StudioBarRange> barRange() const;
    QString regionLine() const;
    // Depends on the loop alone, whatever the scope; exportEnabled is where the scope counts.
    bool regionLineWarns() const { return !barRange().has_value(); }
    bool exportEnabled() const;
    QString resolvedOutput() const;
    QString loudnessHelp() const;

    // The runs; each ends when the engine has answered.
    foundation::MainTask runExport();
    // Like the other two runs, it does not look at `busy_` itself. Callers that cannot rule out a
    // run in progress go through the start methods.
    foundation::MainTask runManifestOnly();
    foundation::MainTask runPublish();
    // What the three buttons start; a disabled button starts nothing.
    Q_INVOKABLE void startExport();
    // Unlike an export, the manifest and the publishing run need no loop even when the region
    // scope is chosen.
    Q_INVOKABLE void startManifestOnly();
    Q_INVOKABLE void startPublish();
    // A confirmed choice of the folder chooser.
    Q_INVOKABLE void setFolderUrl(const QUrl& url);

    // The result card's rows, top to bottom after the header: each a map
    // with "kind" (output, loudness, provenance, manifest, message) and "text".
    QVariantList cardRows() const;
    bool hasOutcome() const { return outcome_.has_value(); }
    // Also false when there is no outcome, so hasOutcome has to be read to tell a failure from a
    // run that has not ended.
    bool outcomeOk() const { return outcome_ && outcome_->ok; }

    // Walks all clips of the current snapshot on each call; the summary, share, legend and note
    // each call it anew.
    StudioProvenancePreview provenance() const;

  signals:
    // Also sent when the model's snapshot changes, since the project name, bar range and shares
    // come from there.
    void changed();

  private:
    // The accessors from here to monoFamily serve the property system, whose generated code may
    // call private members. The names are the engine's raw values, not the labels shown to the
    // user.
    QString scopeName() const;
    void setScopeName(const QString& n);
    QString formatName() const;
    void setFormatName(const QString& n);
    QString loudnessName() const;
    void setLoudnessName(const QString& n);
    QVariantList scopeOptions() const;
    QVariantList formatOptions() const;
    QVariantList loudnessOptions() const;
    QString provenanceSummary() const;
    double generatedShare() const;
    QVariantList provenanceLegend() const;
    bool showsAiNote() const;
    QString publishLabel() const;
    QString publishHelp() const;
    QString monoFamily() const;
    // Every run calls begin before its first await and finish after it, so `busy_` covers the
    // whole wait.
    void begin();
    void finish(StudioExportOutcome o);

    StudioViewModel& model_;
    StudioExportScope scope_ = StudioExportScope::master;
    StudioExportFormat format_ = StudioExportFormat::wav;
    StudioLoudnessTarget loudness_ = StudioLoudnessTarget::streaming;
    bool includeManifest_ = true;
    QString folder_;
    bool busy_ = false;
    // Replaced as a whole by finish, not filled in step by step.
    std::optional<StudioExportOutcome> outcome_;
};

}  // namespace velkor::studio
