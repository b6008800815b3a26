#pragma once
// One-shot rewrites of the local chat and extraction model choices that
// earlier releases stored. Each step has its own marker key: it runs at every
// settings load until it reaches a final outcome, then never again. Steps
// write straight into the user defaults and report what they did.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace velkor::foundation {
class UserDefaults;
}

namespace velkor::ai_settings {

struct VelkorMigrationOutcome {
    enum class Case { converged, notApplicable, deferred };
    Case kind = Case::deferred;
    std::string reason;

    static VelkorMigrationOutcome converged(std::string r) {
        return {Case::converged, std::move(r)};
    }
    static VelkorMigrationOutcome notApplicable(std::string r) {
        return {Case::notApplicable, std::move(r)};
    }
    static VelkorMigrationOutcome deferred(std::string r) { return {Case::deferred, std::move(r)}; }
    // The case name, then the reason in double quotes within parentheses.
    std::string text() const;
    bool operator==(const VelkorMigrationOutcome&) const = default;
};

struct VelkorChatModelMigrationInputs {
    foundation::UserDefaults* defaults = nullptr;  // read and written; never null
    std::set<std::string> downloadedModels;  // downloaded local models that can run the assistant
    bool assistantEndpointConfigured = false;
};

struct VelkorChatModelMigrationReport {
    // One entry per step that ran in this pass, by marker key.
    std::map<std::string, VelkorMigrationOutcome> outcomes;
    std::optional<std::string> writtenChatModel;        // the last one written in this pass
    std::optional<std::string> writtenExtractionModel;  // written in this pass
    bool operator==(const VelkorChatModelMigrationReport&) const = default;
};

namespace VelkorChatModelMigrations {
inline constexpr const char* kExtractionV136 = "velkor_extraction_model_v136_migrated";
inline constexpr const char* kChatV191 = "velkor_chat_model_v191_migrated";
inline constexpr const char* kChatV300 = "velkor_chat_model_v300_migrated";
inline constexpr const char* kChatV350 = "velkor_chat_model_v350_migrated";
inline constexpr const char* kOperatorV362 = "velkor_chat_model_operator_capability_v362_repaired";

VelkorChatModelMigrationReport apply(const VelkorChatModelMigrationInputs& inputs);
}  // namespace VelkorChatModelMigrations

}  // namespace velkor::ai_settings
