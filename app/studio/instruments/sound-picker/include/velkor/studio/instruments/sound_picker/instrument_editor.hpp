#pragma once
// The instrument sheet of one track without Quick: which editor it shows for
// the track's first instrument, every text and face of the synth tone
// editor, the drum pad grid and the sampler zones, and the view-model
// operations their controls call. Nothing here keeps a copy of the
// instrument: each snapshot the view model adopts is read again.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/instruments/sound_picker/param_slider.hpp"
#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// A key's name: C1 for 36, "—" off the keyboard.
QString studio_key_name(int key);

// The synth body: the five tones as cards, the status line, and behind the
// disclosure the waveform chips, Brightness and the four envelope sliders.
class StudioSynthToneEditor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioSynthToneEditorPresenter)
    QML_UNCREATABLE("made by the instrument sheet")
    Q_PROPERTY(QString intro READ intro CONSTANT FINAL)
    Q_PROPERTY(QString disclaimer READ disclaimer CONSTANT FINAL)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed FINAL)
    Q_PROPERTY(QString status READ status NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList waveforms READ waveforms NOTIFY changed FINAL)
    Q_PROPERTY(bool showsRawControls READ showsRawControls NOTIFY rawControlsChanged FINAL)
    Q_PROPERTY(QString disclosureSymbol READ disclosureSymbol NOTIFY rawControlsChanged FINAL)
    Q_PROPERTY(QString disclosureLabel READ disclosureLabel NOTIFY rawControlsChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioParamSlider* brightness READ brightness CONSTANT FINAL)
    // The four envelope sliders (StudioParamSliderState), in table order.
    Q_PROPERTY(QVariantList envelopeSliders READ envelopeSliders CONSTANT FINAL)

  public:
    explicit StudioSynthToneEditor(QObject* parent = nullptr);

    // The sheet hands the synth it shows on every snapshot.
    void show(StudioViewModel* model, const engine_client::Uuid& trackID,
              const engine_client::StudioDeviceSnapshot& device);

    static QString intro();
    static QString disclaimer();
    // Each {id, name, blurb, current, accessibleValue, teaching}, in table order.
    QVariantList presets() const;
    QString status() const;
    // Each {value, name, blurb, selected, accessibleValue}, in table order.
    QVariantList waveforms() const;
    bool showsRawControls() const { return showsRawControls_; }
    void setShowsRawControls(bool v);
    QString disclosureSymbol() const;
    QString disclosureLabel() const;
    StudioParamSlider* brightness() const { return brightness_; }
    QList<StudioParamSlider*> envelope() const { return envelope_; }
    QVariantList envelopeSliders() const;
    // The value the synth plays for `key` now: the device's, else the default.
    double current(const std::string& key) const;

    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void chooseWaveform(double value);
    Q_INVOKABLE void toggleRawControls() { setShowsRawControls(!showsRawControls_); }

  signals:
    void changed();
    void rawControlsChanged();

  private:
    void send(const std::string& key, double value);

    QPointer<StudioViewModel> model_;
    engine_client::Uuid trackID_;
    engine_client::StudioDeviceSnapshot device_;
    bool showsRawControls_ = false;
    StudioParamSlider* brightness_;
    QList<StudioParamSlider*> envelope_;
};

// The drum body: sixteen pads from the lowest zone's key up, top row first.
class StudioDrumPadGrid : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioDrumPadGridPresenter)
    QML_UNCREATABLE("made by the instrument sheet")
    Q_PROPERTY(int baseKey READ baseKey NOTIFY changed FINAL)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed FINAL)
    Q_PROPERTY(QString dropHint READ dropHint CONSTANT FINAL)
    Q_PROPERTY(QVariantList pads READ pads NOTIFY changed FINAL)

  public:
    explicit StudioDrumPadGrid(StudioSoundPicker* picker, QObject* parent = nullptr);

    void show(StudioViewModel* model, const engine_client::Uuid& trackID,
              const engine_client::StudioDeviceSnapshot& device);

    // The lowest key a zone starts on; 36 without zones.
    int baseKey() const;
    // The keys in pad order: rows from positions 12, 8, 4 and 0 of the sixteen.
    std::vector<int> padKeys() const;
    // The first zone that covers exactly this one key.
    std::optional<engine_client::StudioZoneSnapshot> zone(int key) const;
    QString explanation() const;
    static QString dropHint();
    // Each {key, pitchName, loaded, name, helpID, accessibleLabel,
    // accessibleValue, hint, clearLabel}, in pad order.
    QVariantList pads() const;

    // Picks a file for the pad at `index` (in pad order) and loads it there.
    Q_INVOKABLE void pickSound(int index);
    // Loads the first dropped item when it is a local audio file.
    Q_INVOKABLE void dropFiles(int index, const QList<QUrl>& urls);
    Q_INVOKABLE void clearPad(int index);
    // Fills the rack from a folder of one-shots, in place of every pad.
    Q_INVOKABLE void loadKit();

  signals:
    void changed();

  private:
    std::optional<int> keyAt(int index) const;

    QPointer<StudioViewModel> model_;
    QPointer<StudioSoundPicker> picker_;
    engine_client::Uuid trackID_;
    engine_client::StudioDeviceSnapshot device_;
};

class StudioInstrumentSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioInstrumentSheetPresenter)
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY trackIDChanged FINAL)
    Q_PROPERTY(bool initiallyShowsRawControls READ initiallyShowsRawControls WRITE
                   setInitiallyShowsRawControls NOTIFY changed FINAL)
    // "sampler", "drum", "synth", "other" (a kind with nothing to change) or
    // "none" (no track or no instrument).
    Q_PROPERTY(QString body READ body NOTIFY changed FINAL)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString trackName READ trackName NOTIFY changed FINAL)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed FINAL)
    Q_PROPERTY(double panelHeight READ panelHeight NOTIFY changed FINAL)
    Q_PROPERTY(QString bodyText READ bodyText NOTIFY changed FINAL)
    Q_PROPERTY(QString footer READ footer CONSTANT FINAL)
    Q_PROPERTY(QString samplerIntro READ samplerIntro CONSTANT FINAL)
    Q_PROPERTY(QVariantList zones READ zones NOTIFY changed FINAL)
    Q_PROPERTY(QString zoneCountLine READ zoneCountLine NOTIFY changed FINAL)
    Q_PROPERTY(velkor::studio::StudioSynthToneEditor* synth READ synth CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioDrumPadGrid* pads READ pads CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioSoundPicker* picker READ picker CONSTANT FINAL)

  public:
    explicit StudioInstrumentSheet(QObject* parent = nullptr);

    StudioViewModel* model() const { return model_; }
    void setModel(StudioViewModel* m);
    QObject* modelObject() const;
    void setModelObject(QObject* m);
    QString trackID() const { return trackIDText_; }
    void setTrackID(const QString& id);
    bool initiallyShowsRawControls() const { return initiallyRaw_; }
    void setInitiallyShowsRawControls(bool v);

    // The track the sheet edits and its first instrument, as the adopted
    // snapshot holds them now.
    const engine_client::StudioTrackSnapshot* track() const;
    const engine_client::StudioDeviceSnapshot* device() const;

    QString body() const;
    QString kindLabel() const;
    QString trackName() const;
    QString accessibleName() const;
    double panelHeight() const;
    QString bodyText() const;
    static QString footer();
    static QString samplerIntro();
    // Each {id, soundName, soundFound, rangeText, rootName, rootPitch}.
    QVariantList zones() const;
    QString zoneCountLine() const;
    StudioSynthToneEditor* synth() const { return synth_; }
    StudioDrumPadGrid* pads() const { return pads_; }
    StudioSoundPicker* picker() const { return picker_; }

    // Replace… on the zone card at `index`.
    Q_INVOKABLE void replaceZoneSound(int index);
    // One step of the zone's root key stepper, up (+1) or down (-1).
    Q_INVOKABLE void stepRootKey(int index, int direction);

  signals:
    void modelChanged();
    void trackIDChanged();
    void changed();

  private:
    void refresh();

    QPointer<StudioViewModel> model_;
    QMetaObject::Connection snapshotWatch_;
    QString trackIDText_;
    std::optional<engine_client::Uuid> trackID_;
    bool initiallyRaw_ = false;
    std::string shownKind_;
    bool shownDevice_ = false;
    StudioSoundPicker* picker_;
    StudioSynthToneEditor* synth_;
    StudioDrumPadGrid* pads_;
};

}  // namespace velkor::studio
