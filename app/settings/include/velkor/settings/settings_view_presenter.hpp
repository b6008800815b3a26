#pragma once
// The settings window's selection: which tab is chosen (by its id, never its
// position), which pane that shows, and the shell's request to open on the
// library's location, heard while this view exists.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>

#include "velkor/settings/settings_tab_strip.hpp"

namespace velkor::settings {

// The tab table as the strip's rows: tabId, title, systemImage, helpID.
class SettingsTabsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings view's presenter")
  public:
    enum Role { TabIdRole = Qt::UserRole + 1, TitleRole, SystemImageRole, HelpIDRole };
    explicit SettingsTabsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class SettingsViewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged FINAL)
    // The pane shown: the selected id, or Agents (0) for an id no tab has.
    Q_PROPERTY(int shownPane READ shownPane NOTIFY selectedTabChanged FINAL)
    // The tabs in strip order.
    Q_PROPERTY(velkor::settings::SettingsTabsModel* tabs READ tabs CONSTANT FINAL)

  public:
    static constexpr int kAgents = 0;
    static constexpr int kLibraryLocation = 2;

    explicit SettingsViewPresenter(QObject* parent = nullptr);

    int selectedTab() const { return selectedTab_; }
    void setSelectedTab(int id);
    int shownPane() const { return pane_for(selectedTab_); }
    SettingsTabsModel* tabs() const { return tabs_; }

    static int pane_for(int id);

    // A pane built after its window: its popups take the studio's colours
    // themselves, as the window's own popups were given them when it was made.
    Q_INVOKABLE void dressPopups(QObject* pane) const;

  signals:
    void selectedTabChanged();

  private:
    int selectedTab_ = kAgents;
    SettingsTabsModel* tabs_ = new SettingsTabsModel(this);
};

}  // namespace velkor::settings
