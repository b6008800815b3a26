#pragma once
// The main sections of the application, and the bridge between the
// application's studio menus and the open studio.

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {
class StudioViewModel;
class StudioPianoRollController;
class StudioRoutingController;
}

namespace velkor::studio_palette {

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

class StudioMenuBridge final : public QObject {
    Q_OBJECT
  public:
    static StudioMenuBridge& shared();

    // Installed by the open studio; unset until the studio has been shown.
    void setProvider(std::function<StudioPaletteContext()> provider);
    const std::function<StudioPaletteContext()>& provider() const { return provider_; }
    // The open studio's view model, none without a provider or once it is gone.
    studio::StudioViewModel* model() const;

    // The reason each studio menu's one row is unavailable.
    static constexpr const char* notBuilt = "The studio menus are not built yet.";

  signals:
    void reasonsChanged();

  private:
    StudioMenuBridge() = default;
    std::function<StudioPaletteContext()> provider_;
};

}  // namespace velkor::studio_palette
