#pragma once
// The controls of this process as a screen reader reads them over the
// desktop's accessibility bus: a reader (fit/a11y_controls.py) in a process
// of its own, while this process keeps answering the bus on its event loop.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>

#include <optional>

#include "shell_test_support.hpp"

namespace shell_test {

// How long one reading may take, and a wait for what the readings show. A reading asks this
// process for every node of its window one call at a time, and a sanitized process on a busy
// machine answered a reading in over a minute (eight runs of its own on two cores: up to
// 58 s); the limits only bound a reading that never ends.
inline constexpr int kAtSpiReadLimitMs = 600000;

// {"app": found, "window": rect, "controls": [{"name", "role", "rect"}]}; none
// when the reader failed or hung.
inline std::optional<QJsonObject> read_at_spi() {
    QProcess reader;
    reader.start("/usr/bin/python3", {QStringLiteral(VELKOR_A11Y_READER),
                                      QString::number(QCoreApplication::applicationPid())});
    if (!spin_until([&] { return reader.state() == QProcess::NotRunning; }, kAtSpiReadLimitMs)) {
        reader.kill();
        reader.waitForFinished();
        return std::nullopt;
    }
    const QByteArray out = reader.readAllStandardOutput().trimmed();
    const QJsonDocument doc = QJsonDocument::fromJson(out.split('\n').last());
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

// A reader's [x, y, width, height].
inline QRect at_spi_rect(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

}  // namespace shell_test
