#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QWindow>

#include "velkor/foundation/frame_requests.hpp"

using namespace velkor::foundation;

namespace {

// Counts the update requests it is given.
class CountingWindow final : public QWindow {
  public:
    int requests = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) ++requests;
        return QWindow::event(e);
    }
};

}  // namespace

// The request is posted, not sent: it comes when the event loop next takes
// posted events (after the turn's other changes), once per call, and only to
// a window.
TEST(FrameRequests, TheWindowsUpdateRequestComesOnTheNextTurn) {
    CountingWindow window;
    FrameRequests::drawNow(&window);
    EXPECT_EQ(window.requests, 0);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    EXPECT_EQ(window.requests, 1);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    EXPECT_EQ(window.requests, 1);

    QObject notAWindow;
    FrameRequests::drawNow(&notAWindow);
    FrameRequests::drawNow(nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.requests, 1);
}
