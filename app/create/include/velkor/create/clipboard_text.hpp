#pragma once
// A text put on the clipboard as its one plain-text entry, replacing whatever
// it held: how the queue panel and the version cards copy an error.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace velkor::create {

inline void copyPlainText(const QString& text) {
    auto* mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace velkor::create
