#pragma once
// What the export dialog's offscreen and window tests share: track records
// of chosen lengths and a window whose sheet is made the way a presenting
// side makes it, with the presenter given at creation.
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUuid>

#include <memory>
#include <string>

#include "velkor/library/dialogs/export_view_presenter.hpp"

namespace export_view_rig {

using velkor::library::dialogs::ExportViewPresenter;
using velkor::library::Track;

inline Track track(const std::string& title, double seconds) {
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = title + ".wav";
    t.duration = seconds;
    return t;
}

// An ApplicationWindow (`size` its geometry line, or empty) with the sheet
// open on `presenter`; the window's `sheet` property holds it.
inline std::unique_ptr<QQuickWindow> sheetWindow(QQmlEngine& engine, ExportViewPresenter* presenter,
                                                 const QByteArray& size, QString* error) {
    QQmlComponent c(&engine);
    c.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
        "ApplicationWindow {\n id: win; visible: true\n" +
            size +
            "\n"
            " required property ExportViewPresenter presenter\n"
            " property ExportView sheet: null\n"
            " Component { id: sheetMaker; ExportView {} }\n"
            " Component.onCompleted: {\n"
            "  sheet = sheetMaker.createObject(win, {presenter: win.presenter})\n"
            "  sheet.open()\n }\n}\n",
        QUrl::fromLocalFile(QDir::tempPath() + "/export_view_rig.qml"));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(
        c.createWithInitialProperties({{"presenter", QVariant::fromValue(presenter)}})));
    if (!w) *error = c.errorString();
    return w;
}

}  // namespace export_view_rig
