#pragma once
// For tests of painted items in a real window: a painted item that counts
// its paints, and the window's frames waited for as a condition, so a test
// knows every paint asked for so far has happened.

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

namespace velkor::foundation_testing {

// `Item` (a QQuickPaintedItem) counting its paints, on whichever thread paints.
template <class Item>
class PaintCounting final : public Item {
  public:
    using Item::Item;
    void paint(QPainter* painter) override {
        Item::paint(painter);
        ++paints;
    }
    std::atomic<int> paints{0};
};

class WindowFrames {
  public:
    explicit WindowFrames(QQuickWindow& window) : window_(window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++swaps_; },
                         Qt::DirectConnection);
    }
    // Two frames of the window after everything asked so far: the first may
    // have been under way already; the second syncs every item made dirty
    // before it. False when the window stopped showing frames.
    bool rendered() {
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            const int before = swaps_;
            window_.update();
            if (!QTest::qWaitFor([&] { return swaps_ > before; }, 30000)) return false;
        }
        QCoreApplication::processEvents();
        return true;
    }

  private:
    QQuickWindow& window_;
    std::atomic<int> swaps_{0};
};

}  // namespace velkor::foundation_testing
