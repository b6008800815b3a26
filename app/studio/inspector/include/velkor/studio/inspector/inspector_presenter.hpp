/*
 * Holds one frame value and serves the panel's QML properties from it, while setters and
 * invokables act on the view model behind it. A write does not touch frame_ directly: it changes
 * the view model, and the property shows the new value once refresh() has rebuilt the frame. One
 * shared changed() signal covers the frame properties, so a difference in any of them makes QML
 * read them all again.
 */
#pragma once
// The clip inspector's presenter: the frame of the panel shown, refreshed on
// every change the view model publishes, and the panels' actions. The revise
// settings are plain fields of the view model: they are written here and the
// frame says when they moved.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "velkor/studio/inspector/inspector_frame.hpp"
#include "velkor/studio/view_model/revise_rules.hpp"

namespace velkor::studio {

class StudioInspectorPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The studio view model.
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged FINAL)
    // "project", "lineage", "setup" or "audition".
    Q_PROPERTY(QString panel READ panel NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList projectRows READ projectRows NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList provenanceRows READ provenanceRows NOTIFY changed FINAL)
    Q_PROPERTY(QString lineageHint READ lineageHint NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList lineageRows READ lineageRows NOTIFY changed FINAL)
    Q_PROPERTY(bool generative READ generative NOTIFY changed FINAL)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed FINAL)
    Q_PROPERTY(int variantCount READ variantCount WRITE setVariantCount NOTIFY changed FINAL)
    Q_PROPERTY(int variantMin READ variantMin CONSTANT FINAL)
    Q_PROPERTY(int variantMax READ variantMax CONSTANT FINAL)
    Q_PROPERTY(bool keepLyricsShown READ keepLyricsShown NOTIFY changed FINAL)
    Q_PROPERTY(bool keepLyrics READ keepLyrics WRITE setKeepLyrics NOTIFY changed FINAL)
    Q_PROPERTY(double crossfadeMs READ crossfadeMs WRITE setCrossfadeMs NOTIFY changed FINAL)
    Q_PROPERTY(QString crossfadeText READ crossfadeText NOTIFY changed FINAL)
    Q_PROPERTY(QString seedText READ seedText WRITE setSeedText NOTIFY changed FINAL)
    Q_PROPERTY(QString generateTitle READ generateTitle NOTIFY changed FINAL)
    Q_PROPERTY(bool generateEnabled READ generateEnabled NOTIFY changed FINAL)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed FINAL)
    Q_PROPERTY(QString auditionTitle READ auditionTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString auditionHint READ auditionHint NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList takeRows READ takeRows NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList stemRows READ stemRows NOTIFY changed FINAL)
    Q_PROPERTY(bool finalizing READ finalizing NOTIFY changed FINAL)
    Q_PROPERTY(QString statusNote READ statusNote NOTIFY changed FINAL)

  public:
    explicit StudioInspectorPresenter(QObject* parent = nullptr);

    StudioViewModel* model() const { return model_; }
    // Accepts null, which detaches the presenter and leaves the placeholder rows of the project
    // panel.
    void setModel(StudioViewModel* m);
    QObject* modelObject() const { return model_; }
    // qobject_cast yields null for an object of another type, so assigning one from QML detaches
    // the presenter just as null does.
    void setModelObject(QObject* m) { setModel(qobject_cast<StudioViewModel*>(m)); }
    const StudioInspectorFrame& frame() const { return frame_; }

    QString panel() const;
    QVariantList projectRows() const;
    QVariantList provenanceRows() const;
    QString lineageHint() const { return QString::fromStdString(frame_.lineageHint); }
    QVariantList lineageRows() const;
    bool generative() const { return frame_.generative; }
    QString setupTitle() const { return QString::fromStdString(frame_.setupTitle); }
    QString instruction() const { return QString::fromStdString(frame_.instruction); }
    void setInstruction(const QString& v);
    QVariantList chips() const;
    int variantCount() const { return frame_.variantCount; }
    void setVariantCount(int v);
    int variantMin() const { return 1; }
    // Together with variantMin() these are the bounds setVariantCount() clamps to; the properties
    // are CONSTANT, so QML reads them without a notify signal.
    int variantMax() const { return kReviseMaxVariants; }
    bool keepLyricsShown() const { return frame_.keepLyricsShown; }
    bool keepLyrics() const { return frame_.keepLyrics; }
    void setKeepLyrics(bool v);
    double crossfadeMs() const { return frame_.crossfadeMs; }
    // Snaps to the nearest step and then to the bounds below, so the value read back may differ
    // from the one given.
    void setCrossfadeMs(double v);
    QString crossfadeText() const { return QString::fromStdString(frame_.crossfadeText); }
    QString seedText() const { return QString::fromStdString(frame_.seedText); }
    void setSeedText(const QString& v);
    QString generateTitle() const { return QString::fromStdString(frame_.generateTitle); }
    bool generateEnabled() const { return frame_.generateEnabled; }
    QString footnote() const { return QString::fromStdString(frame_.footnote); }
    QString auditionTitle() const { return QString::fromStdString(frame_.auditionTitle); }
    QString auditionHint() const { return QString::fromStdString(frame_.auditionHint); }
    QVariantList takeRows() const;
    QVariantList stemRows() const;
    bool finalizing() const { return frame_.finalizing; }
    QString statusNote() const { return QString::fromStdString(frame_.statusNote); }

    // The crossfade's bounds and step.
    static constexpr double kCrossfadeMin = 5, kCrossfadeMax = 50, kCrossfadeStep = 5;

    Q_INVOKABLE void stepVariants(int delta);
    // Takes the "stem" string of a chip, which is the raw value of the stem kind and not its
    // label.
    Q_INVOKABLE void toggleScope(const QString& stem);
    Q_INVOKABLE void generate();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void pickOriginal();
    // Takes the "variant" of a take row, which is one less than the printed number: the row "Take
    // 1" carries 0. The Original row carries -1 and goes through pickOriginal() instead.
    Q_INVOKABLE void pickVariant(int index);
    // Both arguments come from a stem row: its "stem" string and the "variant" of the pressed
    // button.
    Q_INVOKABLE void pickStemVariant(const QString& stem, int variant);
    Q_INVOKABLE void commit();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void retake();
    Q_INVOKABLE void moreLikeThis();

  signals:
    // Emitted before the frame is rebuilt, so a handler that reads panel properties here still
    // gets those of the previous view model.
    void modelChanged();
    void changed();

  private:
    // Rebuilds the whole frame and emits changed() only if it differs from the one held.
    void refresh();

    // Not owned. The pointer turns null when the view model is destroyed, so each use of it checks
    // for null first.
    QPointer<StudioViewModel> model_;
    // One slot for each signal in setModel()'s list. The loop there has no bounds check, so a
    // signal added to the list needs a larger array.
    QMetaObject::Connection connections_[7];
    // The last published frame, and the baseline the next one is compared with.
    StudioInspectorFrame frame_;
};

}  // namespace velkor::studio
