/*
 * Drives the help view from three pieces of state: the search text, the selected section and the
 * seams. Changing one of them ends in refresh(), which works out the section to show from the
 * selection and the search result, then refills the page model if that section differs or a
 * rebuild is asked for. The selection and the shown section are kept apart, so a search with no
 * match can empty the page without losing the choice. Links pass through open(), which hands them
 * to the seams' opener when there is one.
 */
#include "velkor/help/help_view_presenter.hpp"

#include <QDir>

#include <algorithm>

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation/resource_folder.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/library/file_store.hpp"

#ifndef VELKOR_VERSION
#define VELKOR_VERSION ""
#endif

namespace velkor::help {

// The list is flat: a valid parent is itself a row and has no children.
int HelpPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(blocks_.size());
}

QVariant HelpPageModel::data(const QModelIndex& index, int role) const {
    // isValid() already rules out negative rows, so the cast to an unsigned index cannot wrap.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const HelpBlock& b = blocks_[static_cast<std::size_t>(index.row())];
    // Given a pointer to member, gathers that member from each shortcut row. Keys, actions and
    // descriptions thus come out as parallel lists, where entry i of each belongs to shortcut i.
    auto column = [&](auto field) {
        QStringList out;
        for (const ShortcutRow& r : b.shortcuts)
            out << r.*field;
        return out;
    };
    auto stat = [&](auto field) {
        QStringList out;
        for (const StatCardText& s : b.stats)
            out << s.*field;
        return out;
    };
    switch (role) {
        case kindRole:
            return kindName(b.kind);
        case titleRole:
            return b.title;
        case iconRole:
            return b.icon;
        case textRole:
            return b.text;
        case detailRole:
            return b.detail;
        case extraRole:
            return b.extra;
        case numberRole:
            return b.number;
        case tintRole:
            return b.tint;
        case gapRole:
            return b.gap;
        case keysRole:
            return column(&ShortcutRow::keys);
        case actionsRole:
            return column(&ShortcutRow::action);
        case descriptionsRole:
            return column(&ShortcutRow::description);
        case statNumbersRole:
            return stat(&StatCardText::number);
        case statLabelsRole:
            return stat(&StatCardText::label);
        default:
            return {};
    }
}

// Delegates read the roles by these names, so a new role needs an entry here as well as a case in
// data().
QHash<int, QByteArray> HelpPageModel::roleNames() const {
    return {{kindRole, "kind"},
            {titleRole, "title"},
            {iconRole, "icon"},
            {textRole, "text"},
            {detailRole, "detail"},
            {extraRole, "extra"},
            {numberRole, "number"},
            {tintRole, "tint"},
            {gapRole, "gap"},
            {keysRole, "keys"},
            {actionsRole, "actions"},
            {descriptionsRole, "descriptions"},
            {statNumbersRole, "statNumbers"},
            {statLabelsRole, "statLabels"}};
}

void HelpPageModel::setBlocks(std::vector<HelpBlock> blocks) {
    // A new page: its blocks have nothing in common with the last one's.
    beginResetModel();
    blocks_ = std::move(blocks);
    endResetModel();
}

// The links are set before refresh(), since topicsContext() copies from them while the page is
// built.
HelpViewPresenter::HelpViewPresenter(QObject* parent) : QObject(parent) {
    links_ = HelpLinks::fromBuild();
    refresh(true);
}

// Text and selection are both updated before either signal goes out, so a slot reading one finds
// the other current. The page follows in refresh().
void HelpViewPresenter::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    // The selection is repaired at each change of the text: an empty result
    // keeps it, so clearing the search shows it again.
    const auto filtered = help::filteredSections(searchText_);
    bool selectionMoved = false;
    // With "play" the list is Features and Keyboard Shortcuts: a Getting Started selection moves
    // to Features, while Keyboard Shortcuts stays.
    if (!filtered.empty() &&
        std::find(filtered.begin(), filtered.end(), selected_) == filtered.end()) {
        selected_ = filtered.front();
        selectionMoved = true;
    }
    emit searchTextChanged();
    if (selectionMoved) emit selectedSectionChanged();
    refresh(false);
}

// Text that is no section's raw value is ignored. The search result is not consulted here;
// refresh() decides what a selection outside it shows.
void HelpViewPresenter::setSelectedSection(const QString& raw) {
    const auto section = fromRawValue(raw);
    if (!section || *section == selected_) return;
    selected_ = *section;
    emit selectedSectionChanged();
    refresh(false);
}

QStringList HelpViewPresenter::filteredSections() const {
    QStringList out;
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument.
    for (HelpSection s : help::filteredSections(searchText_))
        out << rawValue(s);
    return out;
}

QString HelpViewPresenter::versionText() const {
    const QString version = seams_.version.value_or(QStringLiteral(VELKOR_VERSION));
    return "Version " + (version.isEmpty() ? QStringLiteral("Unknown") : version);
}

void HelpViewPresenter::setUpdateChecker(shell::core::UpdateChecker* checker) {
    if (checker == checker_) return;
    checker_ = checker;
    emit updateCheckerChanged();
}

// Seams without links go back to the build's links, not to those set before. The rebuild is forced
// because the page text may depend on the new context though the section stays the same.
void HelpViewPresenter::setSeams(HelpViewSeams seams) {
    seams_ = std::move(seams);
    links_ = seams_.links.value_or(HelpLinks::fromBuild());
    emit seamsChanged();
    refresh(true);
}

HelpTopicsContext HelpViewPresenter::topicsContext() const {
    // The conditional reaches the shared file store only when no folder is given; value_or() would
    // evaluate it every time.
    return {.dataFolder = seams_.dataFolder ? *seams_.dataFolder
                                            : library::FileStore::shared().defaultDirectory(),
            .home = seams_.home.value_or(QDir::homePath()),
            .publishingHost = foundation::publishingHost(),
            .makerName = links_.makerName,
            .supportEmail = links_.supportEmail};
}

void HelpViewPresenter::refresh(bool rebuildPage) {
    const auto active = help::activeSection(selected_, help::filteredSections(searchText_));
    const bool changed = active != active_;
    active_ = active;
    if (changed || rebuildPage)
        page_.setBlocks(active_ ? pageBlocks(*active_, topicsContext()) : std::vector<HelpBlock>{});
    // Sent after the page is refilled, so a slot sees the section and its blocks in step. A forced
    // rebuild of the same section sends only the model's reset.
    if (changed) emit activeSectionChanged();
}

QString HelpViewPresenter::sectionIcon(const QString& raw) const {
    const auto section = fromRawValue(raw);
    return section ? icon(*section) : QString();
}

void HelpViewPresenter::checkForUpdates() {
    runUpdateCheck(checker_);
}

// The pointer is taken by value, so the coroutine keeps its own guarded copy in its frame and does
// not read the presenter's field later.
foundation::MainTask HelpViewPresenter::runUpdateCheck(QPointer<shell::core::UpdateChecker> checker) {
    // One call, left to run: the checker drops a request made while its own check runs.
    if (!checker) co_return;
    co_await checker->checkForUpdates(false);
}

// No URL means the address did not form, and nothing is opened.
void HelpViewPresenter::open(const std::optional<QUrl>& url) {
    if (!url) return;
    if (seams_.urlOpener)
        seams_.urlOpener(*url);
    else
        foundation::openUrl(*url);
}

void HelpViewPresenter::openThirdPartyNotices() {
    const std::optional<QString> resources =
        seams_.resourceFolder ? *seams_.resourceFolder : foundation::installedResourceFolder();
    open(thirdPartyNoticesUrl(resources, links_.noticesPage));
}

void HelpViewPresenter::openDonationPage() {
    open(webAddress(links_.donationPage));
}

void HelpViewPresenter::openCodeHostingPage() {
    open(webAddress(links_.codeHostingPage));
}

void HelpViewPresenter::openSupportMail() {
    open(mailAddress(links_.supportEmail));
}

}  // namespace velkor::help
