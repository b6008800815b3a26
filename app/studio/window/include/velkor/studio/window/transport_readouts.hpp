#pragma once
// The transport bar's readouts of the open project: the play head position,
// the tempo and key boxes, and the time-signature menu. Every text, spoken
// value and help id comes from here; the QML components only lay them out:
//
//   StudioTransportReadouts { readouts: <StudioReadoutsPresenter> }
//
// places the four side by side, 16 apart (position, tempo, key, time).

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "velkor/engine_client/records.hpp"
#include "velkor/foundation/scheduler.hpp"

namespace velkor::studio {

class StudioViewModel;

// What the typed text means: the value to send (none: send nothing) and the
// text the box shows afterwards.
struct StudioTempoEntry {
    std::optional<double> send;
    QString display;
    bool operator==(const StudioTempoEntry&) const = default;
};
struct StudioKeyEntry {
    std::optional<QString> send;
    QString display;
    bool operator==(const StudioKeyEntry&) const = default;
};

namespace StudioTransportEntry {
// Clamped to 20..300 BPM and to six places; a change that does not show at
// one decimal is never sent.
StudioTempoEntry tempo(const QString& text, double current);
// Trimmed and otherwise sent as typed when it differs from the current key.
StudioKeyEntry key(const QString& text, const QString& current);
}  // namespace StudioTransportEntry

// "%.1f" with a full stop, whatever the locale.
QString tempo_text(double bpm);

// The time-signature menu's five choices, in menu order.
inline constexpr std::array<std::pair<int, int>, 5> kTimeSignatureChoices{
    {{4, 4}, {3, 4}, {2, 4}, {6, 8}, {12, 8}}};

// One typed readout box: the committed text shown while the user is not
// editing, and the draft in the box. Return and every loss of focus commit
// the draft, changed or not; a newer committed text replaces the draft only
// while the box has no focus.
class StudioReadoutFieldPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The readouts presenter makes its fields.")
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
    Q_PROPERTY(QString caption READ caption CONSTANT FINAL)
    Q_PROPERTY(QString helpId READ helpId CONSTANT FINAL)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged FINAL)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged FINAL)

  public:
    // `commit` carries out the typed text and gives what the box shows then.
    StudioReadoutFieldPresenter(QString text, QString caption, QString helpId,
                                std::function<QString(const QString&)> commit,
                                QObject* parent = nullptr);

    QString text() const { return text_; }
    QString caption() const { return caption_; }
    QString helpId() const { return helpId_; }
    QString draft() const { return draft_; }
    bool focused() const { return focused_; }

    // Typing: changes the draft only.
    void setDraft(const QString& d);
    // Losing focus commits; gaining it does nothing else.
    void setFocused(bool f);
    // Return in the box.
    Q_INVOKABLE void accept();
    // A newer committed value (a newer snapshot was adopted).
    void setText(const QString& t);

  signals:
    void textChanged();
    void draftChanged();
    void focusedChanged();

  private:
    void commitDraft();
    QString text_;
    QString caption_;
    QString helpId_;
    std::function<QString(const QString&)> commit_;
    QString draft_;
    bool focused_ = false;
};

// What the readouts act on: the studio view model's setters and play head.
struct StudioReadoutActions {
    std::function<void(double)> setTempo;
    std::function<void(const std::string&)> setKey;
    std::function<void(int, int)> setTimeSig;
    // The play head at a monotonic time, in ticks.
    std::function<int64_t(double)> playheadTicks;
};

// What the readouts take from an adopted snapshot.
struct StudioReadoutFacts {
    double tempoBPM = 120;
    engine_client::StudioTimeSignature timeSignature;
    std::string key;
    int64_t phaseAnchorTicks = 0;
    bool playing = false;
    bool operator==(const StudioReadoutFacts&) const = default;
};

class StudioReadoutsPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The transport bar's presenter makes its readouts.")
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged FINAL)
    Q_PROPERTY(QString positionCaption READ positionCaption CONSTANT FINAL)
    Q_PROPERTY(QString positionHelpId READ positionHelpId CONSTANT FINAL)
    Q_PROPERTY(QString positionLabel READ positionLabel CONSTANT FINAL)
    Q_PROPERTY(
        velkor::studio::StudioReadoutFieldPresenter* tempoField READ tempoField CONSTANT FINAL)
    Q_PROPERTY(QString tempoLabel READ tempoLabel CONSTANT FINAL)
    Q_PROPERTY(QString tempoSpoken READ tempoSpoken NOTIFY changed FINAL)
    Q_PROPERTY(velkor::studio::StudioReadoutFieldPresenter* keyField READ keyField CONSTANT FINAL)
    Q_PROPERTY(QString keyLabel READ keyLabel CONSTANT FINAL)
    Q_PROPERTY(QString keySpoken READ keySpoken NOTIFY changed FINAL)
    Q_PROPERTY(QString timeSigText READ timeSigText NOTIFY changed FINAL)
    Q_PROPERTY(QString timeSigCaption READ timeSigCaption CONSTANT FINAL)
    Q_PROPERTY(QString timeSigHelpId READ timeSigHelpId CONSTANT FINAL)
    Q_PROPERTY(QString timeSigLabel READ timeSigLabel CONSTANT FINAL)
    Q_PROPERTY(QString timeSigSpoken READ timeSigSpoken NOTIFY changed FINAL)
    // [{text, checked}] in menu order.
    Q_PROPERTY(QVariantList timeSigChoices READ timeSigChoices NOTIFY changed FINAL)

  public:
    // Over any source (tests); `scheduler` null means the process-wide one.
    StudioReadoutsPresenter(StudioReadoutActions actions, foundation::Scheduler* scheduler,
                            QObject* parent = nullptr);
    // Over the studio view model: follows its adopted snapshots. Give the
    // view model's scheduler when it has one of its own (tests).
    explicit StudioReadoutsPresenter(StudioViewModel& model, QObject* parent = nullptr,
                                     foundation::Scheduler* scheduler = nullptr);
    ~StudioReadoutsPresenter() override;

    // The newest adopted snapshot (none before the first).
    void adopt(const std::optional<engine_client::StudioProjectSnapshot>& snapshot);

    QString positionText() const { return positionText_; }
    QString positionCaption() const { return QStringLiteral("POSITION"); }
    QString positionHelpId() const { return QStringLiteral("transport.position"); }
    QString positionLabel() const { return QStringLiteral("Position"); }
    StudioReadoutFieldPresenter* tempoField() const { return tempoField_; }
    QString tempoLabel() const { return QStringLiteral("Tempo"); }
    QString tempoSpoken() const;
    StudioReadoutFieldPresenter* keyField() const { return keyField_; }
    QString keyLabel() const { return QStringLiteral("Key"); }
    QString keySpoken() const;
    QString timeSigText() const;
    QString timeSigCaption() const { return QStringLiteral("TIME"); }
    QString timeSigHelpId() const { return QStringLiteral("transport.timeSignature"); }
    QString timeSigLabel() const { return QStringLiteral("Time signature"); }
    QString timeSigSpoken() const;
    QVariantList timeSigChoices() const;

    // Sent also when the choice is already the current signature.
    Q_INVOKABLE void chooseTimeSig(int index);

    // The committed texts of the boxes.
    double currentTempo() const { return facts_ ? facts_->tempoBPM : 120.0; }
    QString currentKey() const;

  signals:
    void changed();
    void positionChanged();

  private:
    foundation::Scheduler& scheduler() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }
    engine_client::StudioTimeSignature timeSignature() const;
    void refreshPosition();
    void scheduleRefresh();

    StudioReadoutActions actions_;
    foundation::Scheduler* scheduler_;
    std::optional<StudioReadoutFacts> facts_;
    StudioReadoutFieldPresenter* tempoField_;
    StudioReadoutFieldPresenter* keyField_;
    QString positionText_ = QStringLiteral("1.1.1");
    foundation::TimerId refreshTimer_ = 0;
};

}  // namespace velkor::studio
