#pragma once
// Which pop-out windows are taken as open, and moving a window back inside
// the visible area of its screen.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QRect>
#include <QSize>

class QWindow;

namespace velkor::shell::core {

class WindowManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one for the process")
    Q_PROPERTY(bool isLibraryWindowOpen READ isLibraryWindowOpen WRITE setLibraryWindowOpen NOTIFY
                   changed FINAL)
    Q_PROPERTY(bool isStudioWindowOpen READ isStudioWindowOpen WRITE setStudioWindowOpen NOTIFY
                   changed FINAL)

  public:
    static WindowManager& shared();

    bool isLibraryWindowOpen() const { return library_; }
    void setLibraryWindowOpen(bool open);
    bool isStudioWindowOpen() const { return studio_; }
    void setStudioWindowOpen(bool open);

    // The frame moved and shrunk to lie within `visible`; no margin. The right
    // and bottom edges apply before the left and top ones.
    static QRect clamped(const QRect& frame, const QRect& visible);
    // A window's first size: `wanted`, at most `available` in each direction.
    static QSize firstSize(QSize wanted, const QRect& available);
    // Clamps against the window's screen (else the primary, else the first);
    // a window already inside is left alone. False when nothing changed.
    static bool clampToVisibleFrame(QWindow* window);

  signals:
    void changed();

  private:
    WindowManager() = default;
    bool library_ = false;
    bool studio_ = false;
};

}  // namespace velkor::shell::core
