#pragma once
// The help window's state: the raw search text, the sidebar's selection
// (repaired at every change of the text), the sections the search lists, the
// page shown as a list of blocks, and the About page's actions.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/help/help_links.hpp"
#include "velkor/help/help_section.hpp"
#include "velkor/help/help_topics.hpp"
#include "velkor/shell/core/update_checker.hpp"

namespace velkor::help {

// The blocks of the page shown, for one `HelpPage` to draw.
class HelpPageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the help view's presenter")
  public:
    enum Role {
        kindRole = Qt::UserRole + 1,
        titleRole,
        iconRole,
        textRole,
        detailRole,
        extraRole,
        numberRole,
        tintRole,
        gapRole,
        keysRole,  // shortcut tables: one entry per row
        actionsRole,
        descriptionsRole,
        statNumbersRole,  // the statistics grid: one entry per card
        statLabelsRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<HelpBlock>& blocks() const { return blocks_; }
    void setBlocks(std::vector<HelpBlock> blocks);

  private:
    std::vector<HelpBlock> blocks_;
};

// What the presenter reads of the world; each unset field is the real one.
struct HelpViewSeams {
    std::optional<QString> version;   // the build's version
    foundation::UrlOpener urlOpener;  // the process's opener when empty
    // The installed resource folder (none: not installed).
    std::optional<std::optional<QString>> resourceFolder;
    std::optional<QString> dataFolder;  // the file store's default data folder
    std::optional<QString> home;
    std::optional<HelpLinks> links;
};

class HelpViewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(QString selectedSection READ selectedSection WRITE setSelectedSection NOTIFY
                   selectedSectionChanged FINAL)
    Q_PROPERTY(QStringList filteredSections READ filteredSections NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(QString activeSection READ activeSection NOTIFY activeSectionChanged FINAL)
    Q_PROPERTY(bool hasActiveSection READ hasActiveSection NOTIFY activeSectionChanged FINAL)
    Q_PROPERTY(QString versionText READ versionText NOTIFY seamsChanged FINAL)
    Q_PROPERTY(QString supportEmail READ supportEmail NOTIFY seamsChanged FINAL)
    Q_PROPERTY(velkor::help::HelpPageModel* page READ page CONSTANT FINAL)
    Q_PROPERTY(velkor::shell::core::UpdateChecker* updateChecker READ updateChecker WRITE setUpdateChecker
                   NOTIFY updateCheckerChanged FINAL)

  public:
    explicit HelpViewPresenter(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    QString selectedSection() const { return rawValue(selected_); }
    // One of the five titles; any other text is ignored (the selection is never empty).
    void setSelectedSection(const QString& raw);
    QStringList filteredSections() const;
    bool showsClearButton() const { return !searchText_.isEmpty(); }
    QString activeSection() const { return active_ ? rawValue(*active_) : QString(); }
    bool hasActiveSection() const { return active_.has_value(); }
    QString versionText() const;
    QString supportEmail() const { return links_.supportEmail; }
    HelpPageModel* page() { return &page_; }
    shell::core::UpdateChecker* updateChecker() const { return checker_; }
    void setUpdateChecker(shell::core::UpdateChecker* checker);

    // Replaces what is read of the world and redraws the page.
    void setSeams(HelpViewSeams seams);
    HelpTopicsContext topicsContext() const;

    Q_INVOKABLE QString sectionIcon(const QString& raw) const;
    // Asks the update checker for one check; the shell shows the outcome.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openThirdPartyNotices();
    Q_INVOKABLE void openDonationPage();
    Q_INVOKABLE void openCodeHostingPage();
    Q_INVOKABLE void openSupportMail();

  signals:
    void searchTextChanged();
    void selectedSectionChanged();
    void activeSectionChanged();
    void seamsChanged();
    void updateCheckerChanged();

  private:
    foundation::MainTask runUpdateCheck(QPointer<shell::core::UpdateChecker> checker);
    void open(const std::optional<QUrl>& url);
    void refresh(bool rebuildPage);

    QString searchText_;
    HelpSection selected_ = HelpSection::gettingStarted;
    std::optional<HelpSection> active_ = HelpSection::gettingStarted;
    HelpViewSeams seams_;
    HelpLinks links_;
    QPointer<shell::core::UpdateChecker> checker_;
    HelpPageModel page_;
};

}  // namespace velkor::help
