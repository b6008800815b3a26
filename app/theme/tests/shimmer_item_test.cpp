// The shimmer item in a window: its frames run while it is shown and stop
// while it, a parent or the window it was in is gone from view.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "velkor/foundation_testing/window_frames.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::theme {
namespace {

using CountingShimmer = foundation_testing::PaintCounting<StudioShimmerBackground>;

TEST(StudioShimmerItem, FramesRunOnlyWhileShown) {
    install_reduce_motion({});
    QQuickWindow window;
    window.resize(200, 100);
    auto* holder = new QQuickItem(window.contentItem());
    // Made before it has a window, as a component builds it.
    auto* shimmer = new CountingShimmer();
    EXPECT_FALSE(shimmer->animating());
    shimmer->setSize(QSizeF(120, 30));
    shimmer->setParentItem(holder);
    shimmer->setParent(holder);  // owned by it, whichever item it shows in
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    EXPECT_TRUE(shimmer->animating());
    // Shown, it redraws again and again with nothing else asking.
    const int shown = shimmer->paints;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shimmer->paints > shown + 2; }, 30000));

    struct Case {
        const char* what;
        std::function<void()> hide;
        std::function<void()> show;
    } cases[] = {
        {"a parent is hidden", [&] { holder->setVisible(false); },
         [&] { holder->setVisible(true); }},
        {"it is hidden itself", [&] { shimmer->setVisible(false); },
         [&] { shimmer->setVisible(true); }},
        {"it leaves the window", [&] { shimmer->setParentItem(nullptr); },
         [&] { shimmer->setParentItem(holder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.hide();
        EXPECT_FALSE(shimmer->animating());
        c.show();
        EXPECT_TRUE(shimmer->animating());
        // Back in view it paints at once, then keeps moving.
        const int back = shimmer->paints;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shimmer->paints > back + 1; }, 30000));
    }
    // A shown item whose parent is hidden stays still until the parent shows.
    holder->setVisible(false);
    shimmer->setVisible(false);
    shimmer->setVisible(true);
    EXPECT_FALSE(shimmer->animating());
    holder->setVisible(true);
    EXPECT_TRUE(shimmer->animating());
}

}  // namespace
}  // namespace velkor::theme
