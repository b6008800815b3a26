/*
 * Turns Qt warnings into test failures, searches item trees, reads fixtures and swaps in a virtual
 * clock. The message handler stays installed once set, while a ChatClock takes its scheduler and
 * log sink out again when destroyed. The shots folder is one shared string that callers read or
 * assign through the reference.
 */
#include "chat_test_support.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>

namespace velkor::chat::testing {

namespace {
void trap(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString() << " (" << (ctx.file ? ctx.file : "")
                  << ":" << ctx.line << ")";
}
}  // namespace

QQuickItem* findNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = findNamed(child, name)) return found;
    return nullptr;
}

void installWarningTrap() {
    qInstallMessageHandler(trap);
}

std::string& shotsFolder() {
    static std::string folder;
    return folder;
}

std::string fixtureText(const char* name) {
    QFile f(QStringLiteral(VELKOR_CHAT_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

// 978307200 seconds lie between 1970 and 2001, so the wall time starts at Unix time 1778307200.
ChatClock::ChatClock() : clock(1000.0, kClockStart + 978307200.0) {
    foundation::install_scheduler(&clock);
    foundation::install_log_sink([this](const std::string& line) { lines.push_back(line); });
}

// Runs before the members are destroyed, so the sink never writes to a dead vector.
ChatClock::~ChatClock() {
    foundation::install_log_sink(nullptr);
    foundation::install_scheduler(nullptr);
}

}  // namespace velkor::chat::testing
