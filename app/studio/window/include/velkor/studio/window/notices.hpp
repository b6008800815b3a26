#pragma once
// The studio's notices that are not the result of the user's own action: what
// recovery repaired when the project opened, why a played note was silent,
// and that the studio runs on the preview engine.

#include <QString>

#include <optional>
#include <string>

#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client/records.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::studio {

using engine_client::StudioNoteAuditionGate;
using engine_client::StudioNotePreviewOutcome;
using engine_client::StudioProjectRecoveryFacts;

// The native text of the Save shortcut ("Ctrl+S" here) for texts that name it.
QString save_shortcut_text();

namespace StudioProjectRecovery {
// None when the facts call for no notice.
std::optional<QString> notice(const StudioProjectRecoveryFacts& facts);
}  // namespace StudioProjectRecovery

// Whether this process looked at its recovery facts already.
class StudioProjectRecoveryReporter {
  public:
    static StudioProjectRecoveryReporter& shared();
    bool reported = false;
    // At most once per process: none (no facts) leaves the flag alone; facts
    // set it and show their notice, if any, as a five-second warning.
    void showIfNeeded(const std::optional<StudioProjectRecoveryFacts>& facts,
                      foundation::ToastManager& toasts);
};

namespace StudioSilentPreview {
struct State {
    std::optional<QString> lastReason;
    std::optional<double> lastShownAt;  // wall seconds
    bool operator==(const State&) const = default;
};
QString message(const QString& reason);
}  // namespace StudioSilentPreview

class StudioSilentPreviewReporter {
  public:
    static StudioSilentPreviewReporter& shared();
    // `now` in wall seconds; shows at most one hint in 5 s, the same reason
    // at most every 20 s; an audible note re-arms it.
    void report(const StudioNotePreviewOutcome& outcome, StudioNoteAuditionGate gate, double now,
                foundation::ToastManager& toasts);
    StudioSilentPreview::State state;
};

// "Your project could not be opened, …" with the reason in parentheses.
QString engine_fallback_notice(const std::string& reason);

}  // namespace velkor::studio
