#pragma once
// The publisher store over the real bridge and the scripted back-end double,
// for the account calls (artist profiles, dashboard figures): signed in with
// a token that needs no refresh, and every toast the store gave.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge_store_rig.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::publisher::testing {

namespace bt = velkor::backend::testing;
using ToastStyle = foundation::Toasts::Style;

struct Toast {
    std::string text;
    ToastStyle style;
    bool operator==(const Toast&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Toast& t) {
    return os << '"' << t.text << "\" style " << int(t.style);
}

struct AccountRig : BridgeStoreRig {
    std::vector<Toast> toasts;
    QMetaObject::Connection toastWatch;

    // `running`: the back end launched (else it has no client).
    explicit AccountRig(const std::string& scenario, bool running = true,
                        std::optional<PublisherConfig> config = std::nullopt)
        : BridgeStoreRig(scenario,
                         {.running = running, .config = std::move(config), .ownCache = false}) {
        toastWatch =
            QObject::connect(&foundation::ToastManager::shared(),
                             &foundation::ToastManager::currentToastChanged, [this] {
                                 const auto& shared = foundation::ToastManager::shared();
                                 if (shared.hasToast())
                                     toasts.push_back({shared.currentMessage().toStdString(),
                                                       shared.currentStyle()});
                             });
    }
    ~AccountRig() { QObject::disconnect(toastWatch); }
    void signIn(std::string token = "acc-1") {
        store->signInForTesting({"kc-ada", std::move(token)});
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log.lines())
            if (l == line || l == line + "\n") return true;
        return false;
    }
    int errorLines() const { return log.count("[ERROR] "); }
};

}  // namespace velkor::publisher::testing
