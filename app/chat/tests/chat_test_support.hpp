#pragma once
// What the chat tests share: the warning trap, the fixture folder, a virtual
// clock installed for one test, and the log lines written meanwhile.

#include <QQuickItem>
#include <QString>

#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::chat::testing {

void installWarningTrap();
// The item named `name` at or below `from` (depth first), else null.
QQuickItem* findNamed(QQuickItem* from, const QString& name);
std::string& shotsFolder();
std::string fixtureText(const char* name);

// Seconds since 2001 that the virtual clock starts at.
inline constexpr double kClockStart = 800000000.0;

// Installs a virtual clock (at kClockStart since 2001) and a log sink while it lives.
class ChatClock {
  public:
    ChatClock();
    ~ChatClock();
    void advance(double seconds) { clock.advance(seconds); }
    foundation::VirtualScheduler clock;
    std::vector<std::string> lines;
};

}  // namespace velkor::chat::testing
