/*
 * Presents the publishing account to the settings page: who is signed in, the lines that say so,
 * and the sign-in and sign-out actions. The presenter keeps no account data of its own; the name
 * and address are read from the store at the moment of the call. Three store signals are folded
 * into accountChanged, which tells a view to read them again. With no store set, the account reads
 * as signed out and the actions do nothing.
 */
#include "velkor/settings/ai/account_section.hpp"

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/publisher/account_display_name.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::settings::ai {

AccountSectionPresenter::AccountSectionPresenter(QObject* parent) : QObject(parent) {}

publisher::PublisherStore* AccountSectionPresenter::publisher() const {
    return publisher_.data();
}

void AccountSectionPresenter::setPublisher(publisher::PublisherStore* store) {
    if (publisher_ == store) return;
    // Drops each link from the old store to this object, so a store that was swapped out can no
    // longer raise accountChanged.
    if (publisher_) disconnect(publisher_, nullptr, this, nullptr);
    publisher_ = store;
    if (publisher_)
        for (auto changed : {&publisher::PublisherStore::authStateChanged,
                             &publisher::PublisherStore::accountNameChanged,
                             &publisher::PublisherStore::accountEmailChanged})
            connect(publisher_, changed, this, &AccountSectionPresenter::accountChanged);
    emit accountChanged();
}

bool AccountSectionPresenter::accountSignedIn() const {
    return publisher_ && publisher_->authState().isAuthenticated();
}

QString AccountSectionPresenter::accountTitle() const {
    if (!accountSignedIn()) return QStringLiteral("Not signed in");
    return QStringLiteral("Signed in as ") +
           QString::fromStdString(publisher::accountDisplayName(*publisher_));
}

QString AccountSectionPresenter::accountSecondLine() const {
    // The signed-in check comes first because it also proves publisher_ is set before it is
    // dereferenced.
    if (!accountSignedIn() || !publisher_->accountName() || !publisher_->accountEmail())
        return {};
    return QString::fromStdString(*publisher_->accountEmail());
}

QString AccountSectionPresenter::publishingHostName() {
    return foundation::publishingHost();
}

void AccountSectionPresenter::signIn() {
    if (publisher_) publisher_->startLogin();
}

void AccountSectionPresenter::signOut() {
    if (publisher_) publisher_->clearAuth();
}

}  // namespace velkor::settings::ai
