/*
 * Gives studio sections their titles and number shortcuts, and holds the shared bridge that leads
 * to the current view model. model() answers null until setProvider has been given a callable, and
 * it calls that provider afresh each time instead of keeping a model.
 */
#include "velkor/studio_palette/studio_menu_bridge.hpp"

#include "velkor/studio/studio_view_model.hpp"

namespace velkor::studio_palette {

QString sectionTitle(StudioSection s) {
    switch (s) {
        case StudioSection::chat:
            return "Chat";
        case StudioSection::create:
            return "Create";
        case StudioSection::library:
            return "Library";
        case StudioSection::publisher:
            return "Publisher";
        case StudioSection::stems:
            return "Stems";
        case StudioSection::studio:
            return "Studio";
    }
    return {};
}

std::optional<QString> sectionShortcutKey(int tag) {
    // The key is the place in the display order counted from one, so the first section gets "1"; a
    // tag outside that order gets none.
    for (size_t i = 0; i < kSectionDisplayOrder.size(); ++i)
        if (static_cast<int>(kSectionDisplayOrder[i]) == tag) return QString::number(i + 1);
    return std::nullopt;
}

StudioMenuBridge& StudioMenuBridge::shared() {
    // Allocated on first use and not deleted, so no destructor runs at program exit.
    static StudioMenuBridge* bridge = new StudioMenuBridge();
    return *bridge;
}

void StudioMenuBridge::setProvider(std::function<StudioPaletteContext()> provider) {
    provider_ = std::move(provider);
    emit reasonsChanged();
}

studio::StudioViewModel* StudioMenuBridge::model() const {
    if (!provider_) return nullptr;
    return provider_().model.data();
}

}  // namespace velkor::studio_palette
