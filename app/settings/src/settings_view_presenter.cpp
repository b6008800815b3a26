/*
 * Holds the selected settings tab and exposes the tab table to views as a list model. A posted
 * notification can also switch to the library location tab; it goes through the ordinary setter,
 * so listeners get the same change signal.
 */
#include "velkor/settings/settings_view_presenter.hpp"

#include "velkor/foundation/notification_center.hpp"
#include "velkor/theme/studio_palette.hpp"

namespace velkor::settings {

SettingsViewPresenter::SettingsViewPresenter(QObject* parent) : QObject(parent) {
    // Passing this as the context ends the connection when the presenter is destroyed.
    connect(&foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted,
            this, [this](const QString& name) {
                if (name == foundation::notification::openSettingsToLibraryLocation)
                    setSelectedTab(kLibraryLocation);
            });
}

void SettingsViewPresenter::setSelectedTab(int id) {
    if (id == selectedTab_) return;
    selectedTab_ = id;
    emit selectedTabChanged();
}

// An id found in the table is its own pane; one that is not there falls back to the agents pane.
int SettingsViewPresenter::pane_for(int id) {
    for (const auto& tab : settings_tabs())
        if (tab.id == id) return id;
    return kAgents;
}

void SettingsViewPresenter::dressPopups(QObject* pane) const {
    if (!pane) return;
    // The search is recursive and inherits() goes by class name, so nested popups and popup
    // subclasses are matched too.
    for (QObject* o : pane->findChildren<QObject*>())
        if (o->inherits("QQuickPopup")) theme::apply_studio_palette(o);
}

int SettingsTabsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(settings_tabs().size());
}

QVariant SettingsTabsModel::data(const QModelIndex& index, int role) const {
    const auto tabs = settings_tabs();
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(tabs.size()))
        return {};
    const SettingsTabDescriptor& tab = tabs[static_cast<std::size_t>(index.row())];
    switch (role) {
        case TabIdRole:
            return tab.id;
        case TitleRole:
            return tab.title;
        case SystemImageRole:
            return tab.systemImage;
        case HelpIDRole:
            return tab.helpID;
        default:
            return {};
    }
}

QHash<int, QByteArray> SettingsTabsModel::roleNames() const {
    return {{TabIdRole, "tabId"},
            {TitleRole, "title"},
            {SystemImageRole, "systemImage"},
            {HelpIDRole, "helpID"}};
}

}  // namespace velkor::settings
