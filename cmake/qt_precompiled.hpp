// The Qt headers most of the interface's sources include, precompiled once per target (see
// velkor_qt_precompiled_headers in cmake/VelkorModule.cmake). Each block is taken only when the
// target links that Qt module (Qt's QT_<MODULE>_LIB definitions), so it is empty for the engine.
#if defined(QT_CORE_LIB)
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#endif
#if defined(QT_GUI_LIB)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#endif
#if defined(QT_QML_LIB)
#include <QQmlComponent>
#include <QQmlEngine>
#endif
#if defined(QT_QUICK_LIB)
#include <QQuickItem>
#include <QQuickWindow>
#endif
