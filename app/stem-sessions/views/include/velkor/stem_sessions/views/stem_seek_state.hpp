#pragma once
// The one seek drag of a stem session's editor, shared by its slider, its
// ruler and every lane: while `isSeeking`, every playhead shows
// `seekPosition` and the engine is left alone until the drag ends.

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace velkor::stem_sessions::views {

class StemSeekState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSeeking READ isSeeking WRITE setSeeking NOTIFY changed FINAL)
    Q_PROPERTY(double seekPosition READ seekPosition WRITE setSeekPosition NOTIFY changed FINAL)
  public:
    explicit StemSeekState(QObject* parent = nullptr) : QObject(parent) {}
    bool isSeeking() const { return seeking_; }
    double seekPosition() const { return position_; }
    void setSeeking(bool seeking) {
        if (seeking == seeking_) return;
        seeking_ = seeking;
        emit changed();
    }
    void setSeekPosition(double seconds) {
        if (seconds == position_) return;
        position_ = seconds;
        emit changed();
    }
    // Both at once, one signal.
    void seekTo(double seconds) {
        if (seeking_ && seconds == position_) return;
        seeking_ = true;
        position_ = seconds;
        emit changed();
    }

  signals:
    void changed();

  private:
    bool seeking_ = false;
    double position_ = 0;
};

}  // namespace velkor::stem_sessions::views
