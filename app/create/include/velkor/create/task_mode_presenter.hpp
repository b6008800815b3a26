#pragma once
// The task-mode groups' computed values, owned by the form presenter for the
// form's life: the cards the stored mode shows with its Browse label and
// hint, the chosen files' names, the cover strength's and the repaint
// range's texts and the sliders' upper end, and the writes: Browse through
// the form's one audio picker (target first, then presented), the clear
// buttons, the sliders (snapped, written only when moved), the lego
// instruction and its presets. Every value is signalled only on a real
// change. GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <vector>

#include "velkor/create/music_parameters_model.hpp"
#include "velkor/generation/params/session_records.hpp"

namespace velkor::create {

class TaskModePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the form presenter")
    // The object names of the stored mode's cards, in order; none for text to music.
    Q_PROPERTY(QStringList cards READ cards NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsReference READ showsReference NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsCoverStrength READ showsCoverStrength NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsSource READ showsSource NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsRepaintRange READ showsRepaintRange NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsExtractStems READ showsExtractStems NOTIFY groupChanged FINAL)
    Q_PROPERTY(bool showsLegoStem READ showsLegoStem NOTIFY groupChanged FINAL)
    Q_PROPERTY(QString browseLabel READ browseLabel NOTIFY groupChanged FINAL)
    Q_PROPERTY(QString fileHint READ fileHint NOTIFY groupChanged FINAL)
    // The last component of the stored path; empty while none is stored.
    Q_PROPERTY(QString referenceFileName READ referenceFileName NOTIFY referenceChanged FINAL)
    Q_PROPERTY(QString sourceFileName READ sourceFileName NOTIFY sourceChanged FINAL)
    Q_PROPERTY(double coverStrength READ coverStrength NOTIFY coverStrengthChanged FINAL)
    Q_PROPERTY(QString coverStrengthText READ coverStrengthText NOTIFY coverStrengthChanged FINAL)
    Q_PROPERTY(QString coverStrengthSpoken READ coverStrengthSpoken NOTIFY coverStrengthChanged FINAL)
    // Both repaint sliders' upper end: the larger of the duration and 1 second.
    Q_PROPERTY(double repaintMax READ repaintMax NOTIFY repaintMaxChanged FINAL)
    Q_PROPERTY(double repaintStart READ repaintStart NOTIFY repaintStartChanged FINAL)
    Q_PROPERTY(double repaintEnd READ repaintEnd NOTIFY repaintEndChanged FINAL)
    Q_PROPERTY(QString repaintStartText READ repaintStartText NOTIFY repaintStartChanged FINAL)
    Q_PROPERTY(QString repaintEndText READ repaintEndText NOTIFY repaintEndChanged FINAL)
    // {name, label} of the extract stem list, in its order.
    Q_PROPERTY(QVariantList stemOptions READ stemOptions CONSTANT FINAL)
    Q_PROPERTY(QStringList legoPresets READ legoPresets CONSTANT FINAL)
    // The desktop's fixed-width family, for digits that keep their places.
    Q_PROPERTY(QString fixedFamily READ fixedFamily CONSTANT FINAL)

  public:
    explicit TaskModePresenter(generation::params::StudioAudioPicker* picker,
                               QObject* parent = nullptr);

    void setParameters(MusicParametersModel* p);

    QStringList cards() const;
    bool showsReference() const { return shows("referenceAudioCard"); }
    bool showsCoverStrength() const { return shows("coverStrengthCard"); }
    bool showsSource() const { return shows("sourceAudioCard"); }
    bool showsRepaintRange() const { return shows("repaintRangeCard"); }
    bool showsExtractStems() const { return shows("extractStemsCard"); }
    bool showsLegoStem() const { return shows("legoStemCard"); }
    QString browseLabel() const;
    QString fileHint() const;
    QString referenceFileName() const;
    QString sourceFileName() const;
    double coverStrength() const;
    QString coverStrengthText() const;
    QString coverStrengthSpoken() const;
    double repaintMax() const;
    double repaintStart() const;
    double repaintEnd() const;
    QString repaintStartText() const;
    QString repaintEndText() const;
    QVariantList stemOptions() const;
    QStringList legoPresets() const;
    QString fixedFamily() const;

    // The stems' grid (columns of at least 90, 8 apart) and the presets' (at least 72, 6 apart).
    Q_INVOKABLE int stemColumns(double width) const;
    Q_INVOKABLE int presetColumns(double width) const;
    // "reference" or "source": the picker's target is set first, then it is presented.
    Q_INVOKABLE void browse(const QString& target);
    Q_INVOKABLE void clearReference();
    Q_INVOKABLE void clearSource();
    Q_INVOKABLE void moveCoverStrength(double position);
    Q_INVOKABLE void moveRepaintStart(double position);
    Q_INVOKABLE void moveRepaintEnd(double position);
    Q_INVOKABLE void setLegoInstruction(const QString& text);

  signals:
    void groupChanged();
    void referenceChanged();
    void sourceChanged();
    void coverStrengthChanged();
    void repaintMaxChanged();
    void repaintStartChanged();
    void repaintEndChanged();

  private:
    bool shows(const char* card) const { return cards().contains(QLatin1String(card)); }

    QPointer<generation::params::StudioAudioPicker> picker_;
    QPointer<MusicParametersModel> parameters_;
    std::vector<QMetaObject::Connection> watches_;
    double lastMax_ = 1;
};

}  // namespace velkor::create
