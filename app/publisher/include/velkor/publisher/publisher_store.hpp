#pragma once
// The publisher's sign-in state (not built yet): nothing is restored and
// no callback URL is acted on.

#include <QObject>
#include <QUrl>

namespace velkor::publisher {

class PublisherStore final : public QObject {
  public:
    using QObject::QObject;
    void loadAuthState() {}
    // Returns whether the URL was the store's own sign-in callback: never here.
    bool handleAuthCallback(const QUrl&) { return false; }
};

}  // namespace velkor::publisher
