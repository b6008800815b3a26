#pragma once
// The main sections of the application, and the bridge between the
// application's studio menus and the open studio.

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace velkor::studio {
class StudioViewModel;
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

// What the open studio offers the menus.
struct StudioPaletteContext {
    QPointer<studio::StudioViewModel> model;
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
