#pragma once
// The interface's zoom: seven text sizes, level 3 the default (factor 1),
// kept in the setting "velkor_ui_zoom"; every window binds `factor`.

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace velkor::foundation {

class UiScale final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY changed FINAL)
    Q_PROPERTY(double factor READ factor NOTIFY changed FINAL)

  public:
    static constexpr const char* key = "velkor_ui_zoom";
    static constexpr int defaultLevel = 3;

    static UiScale& shared();
    static UiScale* create(QQmlEngine*, QJSEngine*);

    // The stored level as it is (a value outside 0..6 stays as stored).
    int level() const;
    void setLevel(int level);
    // The text size of a level: 0..6 give the seven sizes, anything else the default.
    static double factorFor(int level);
    double factor() const { return factorFor(level()); }

    // The View menu's items.
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();
    // Re-reads the stored level (another defaults store was installed).
    void reload() { emit changed(); }

  signals:
    void changed();

  private:
    UiScale() = default;
};

}  // namespace velkor::foundation
