#pragma once
// The studio toolbar's faces and actions: the pane switches, the Import and
// Instrument menus. It keeps no state of its own: it reads and writes the
// root presenter's view model, piano-roll and keyboard controllers.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <array>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/window/transport_bar.hpp"

namespace velkor::studio {

// What the toolbar acts on; tests hand in their own.
struct StudioToolbarTargets {
    StudioViewModel* model = nullptr;
    StudioPianoRollController* pianoRoll = nullptr;
    StudioKeyboardController* keyboard = nullptr;
};

// The switch faces for the panes' present state.
struct StudioToolbarFaces {
    StudioControlFace browser, pianoRoll, routing, keys, inspector, import, instrument;
    bool operator==(const StudioToolbarFaces&) const = default;
};
StudioToolbarFaces studioToolbarFaces(const StudioToolbarTargets& t);

// The top row's groups that fold into its overflow menu when the row is too
// narrow, in folding order: the first folds first. Everything else (the pane
// switches at both ends, the transport buttons, the readouts, Export, the
// help menu) always stays in the row.
inline constexpr std::array<const char*, 7> kStudioToolbarFoldOrder = {
    "generate", "engine", "saveState", "snapFollow", "masterLevel", "panes", "trackMenus"};

// How many groups fold, counted from the first in folding order: the fewest
// that let the row's controls lie side by side within `rowWidth`. `fixedWidth`
// is what never folds, `groupWidths` each group's width with its spacing in
// folding order, `overflowWidth` the overflow button's, counted once anything
// folds. All of them when even that does not fit.
int studio_toolbar_folded_count(double rowWidth, double fixedWidth,
                                const std::vector<double>& groupWidths, double overflowWidth);

class StudioToolbarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        velkor::studio::StudioRootPresenter* root READ root WRITE setRoot NOTIFY rootChanged FINAL)
    Q_PROPERTY(QVariant browser READ browser NOTIFY changed FINAL)
    Q_PROPERTY(QVariant pianoRoll READ pianoRoll NOTIFY changed FINAL)
    Q_PROPERTY(QVariant routing READ routing NOTIFY changed FINAL)
    Q_PROPERTY(QVariant keys READ keys NOTIFY changed FINAL)
    Q_PROPERTY(QVariant inspector READ inspector NOTIFY changed FINAL)
    Q_PROPERTY(QVariant importMenu READ importMenu CONSTANT FINAL)
    Q_PROPERTY(QVariant instrumentMenu READ instrumentMenu CONSTANT FINAL)
    // [{title, help}] of the Import and Instrument menus, in order.
    Q_PROPERTY(QVariantList importItems READ importItems CONSTANT FINAL)
    Q_PROPERTY(QVariantList instrumentItems READ instrumentItems CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioSoundPicker* picker READ picker CONSTANT FINAL)
    // The group names of kStudioToolbarFoldOrder, in order.
    Q_PROPERTY(QStringList foldOrder READ foldOrder CONSTANT FINAL)

  public:
    explicit StudioToolbarPresenter(QObject* parent = nullptr);
    ~StudioToolbarPresenter() override;

    StudioRootPresenter* root() const { return root_; }
    void setRoot(StudioRootPresenter* r);
    void setTargets(StudioToolbarTargets t);
    const StudioToolbarFaces& faces() const { return faces_; }

    QVariant browser() const { return faces_.browser.toMap(); }
    QVariant pianoRoll() const { return faces_.pianoRoll.toMap(); }
    QVariant routing() const { return faces_.routing.toMap(); }
    QVariant keys() const { return faces_.keys.toMap(); }
    QVariant inspector() const { return faces_.inspector.toMap(); }
    QVariant importMenu() const { return faces_.import.toMap(); }
    QVariant instrumentMenu() const { return faces_.instrument.toMap(); }
    static QVariantList importItems();
    static QVariantList instrumentItems();
    StudioSoundPicker* picker() const { return picker_.get(); }
    static QStringList foldOrder();
    // The names of the groups that fold, see studio_toolbar_folded_count;
    // `groupWidths` maps group names to widths.
    Q_INVOKABLE static QStringList foldedGroups(double rowWidth, double fixedWidth,
                                                const QVariantMap& groupWidths,
                                                double overflowWidth);

    Q_INVOKABLE void flipBrowser();
    Q_INVOKABLE void flipPianoRoll();
    Q_INVOKABLE void flipRouting();
    Q_INVOKABLE void flipKeys();
    Q_INVOKABLE void flipInspector();
    // Menu items: each asks its file question after the menu has closed.
    Q_INVOKABLE void chooseImportItem(int index);
    Q_INVOKABLE void chooseInstrumentItem(int index);

    // The items' work, run at once (the file questions are modal).
    void chooseAudioFile();
    void addSynth();
    void addSampler();
    void chooseDrumRackTrackSounds();

    // The view model's track makers; tests watch what reaches them.
    std::function<void(const std::string&)> addSamplerTrack;
    std::function<void(const std::vector<std::string>&)> addDrumRackTrack;

    static QString samplerPrompt();
    static QString drumRackPrompt();
    static QString noProjectStatus();

  signals:
    void rootChanged();
    void changed();

  private:
    void refresh();

    QPointer<StudioRootPresenter> root_;
    StudioToolbarTargets targets_;
    std::vector<QMetaObject::Connection> connections_;
    std::unique_ptr<StudioSoundPicker> picker_ = std::make_unique<StudioSoundPicker>();
    StudioToolbarFaces faces_;
};

}  // namespace velkor::studio
