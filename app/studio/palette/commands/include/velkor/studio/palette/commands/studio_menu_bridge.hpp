#pragma once
// The main sections of the application, and the bridge between the
// application's studio menus and the open studio.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <map>
#include <optional>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {
class StudioViewModel;
class StudioPianoRollController;
class StudioRoutingController;
}  // namespace velkor::studio

namespace velkor::studio {

enum class StudioSection : int {
    chat = 0,
    create = 1,
    library = 2,
    publisher = 3,
    stems = 4,
    studio = 5
};

// Display order of the tabs, which is also the order of Ctrl+1 to Ctrl+6.
inline constexpr std::array<StudioSection, 6> kSectionDisplayOrder = {
    StudioSection::chat,  StudioSection::create,  StudioSection::studio,
    StudioSection::stems, StudioSection::library, StudioSection::publisher};

QString sectionTitle(StudioSection s);
// "1" to "6" by display position; none for a tag outside the list.
std::optional<QString> sectionShortcutKey(int tag);

// What the palette's and the menus' commands act on: the view model, the
// open piano roll and the Effects panel's routing controller (absent while
// the panel is hidden).
struct StudioPaletteContext {
    QPointer<studio::StudioViewModel> model;
    QPointer<studio::StudioPianoRollController> pianoRoll;
    QPointer<studio::StudioRoutingController> routing;

    // The earliest-starting selected clip (the earlier track on a tie).
    // Worked out afresh on each call (bodies in the command library).
    std::optional<engine_client::StudioClipSnapshot> targetClip() const;
    // The target clip's track, else the one track of a bar region.
    std::optional<engine_client::StudioTrackSnapshot> targetTrack() const;
};

// The studio menus' side of the open studio: one map from item id (a
// command name or a palette view line's id) to the reason it cannot be used
// now, refreshed when a menu opens and when the studio's selection changes,
// and the one way a chosen item runs.
class StudioMenuBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap reasons READ reasonsMap NOTIFY reasonsChanged FINAL)
  public:
    static StudioMenuBridge& shared();

    // Installed by the open studio (then the map is refreshed); unset until
    // the studio has been shown.
    void setProvider(std::function<StudioPaletteContext()> provider);
    const std::function<StudioPaletteContext()>& provider() const { return provider_; }
    // The open studio's view model, none without a provider or once it is gone.
    studio::StudioViewModel* model() const;
    // Brings the Studio tab forward; installed by the application, so that a
    // palette opened for a menu item shows where the user is looking.
    std::function<void()> showStudioTab;

    const std::map<QString, QString>& reasons() const { return reasons_; }
    QVariantMap reasonsMap() const;
    Q_INVOKABLE QString reason(const QString& id) const;
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void run(const QString& id);

    static constexpr const char* noStudio =
        "Open the Studio tab first — these act on the song you have open there. View ▸ Go to ▸ "
        "Studio.";

  signals:
    void reasonsChanged();

  private:
    StudioMenuBridge() = default;
    void openPalette(studio::StudioViewModel& model, const QString& name);
    std::function<StudioPaletteContext()> provider_;
    std::map<QString, QString> reasons_;
};

// Refreshes the bridge when what the menus' rules read changes: the
// selection, whether the engine records, the selected notes, the selected
// effect. Made by the studio window beside the provider.
class StudioMenuFreshness final : public QObject {
    Q_OBJECT
  public:
    StudioMenuFreshness(studio::StudioViewModel* model,
                        studio::StudioPianoRollController* pianoRoll,
                        studio::StudioRoutingController* routing, QObject* parent = nullptr);

  private:
    bool recording() const;
    QPointer<studio::StudioViewModel> model_;
    bool recording_ = false;
};

}  // namespace velkor::studio
