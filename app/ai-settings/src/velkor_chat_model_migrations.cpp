/*
 * Moves the stored chat model from retired defaults to current ones, and pins the extraction
 * model, in five steps run in a fixed order. Each step has a marker in the user defaults and runs
 * until it gives a final outcome; a deferred one leaves its marker unset and is tried again on the
 * next call. Later steps read what earlier ones wrote, so a single call can carry a model through
 * several moves. The report collects the outcomes and the last values written.
 */
#include "velkor/ai_settings/velkor_chat_model_migrations.hpp"

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::ai_settings {

// Renders as converged("reason"); the reason is inserted as it is, without escaping.
std::string VelkorMigrationOutcome::text() const {
    const char* name = kind == Case::converged       ? "converged"
                       : kind == Case::notApplicable ? "notApplicable"
                                                     : "deferred";
    return std::string(name) + "(\"" + reason + "\")";
}

namespace VelkorChatModelMigrations {

namespace {

constexpr const char* kMlxModelKey = "velkor_mlx_model";
constexpr const char* kExtractionModelKey = "velkor_extraction_model";
const std::string kSmallDefault = "mlx-community/Qwen3.5-4B-4bit";
const std::string kRetired3B = "mlx-community/Llama-3.2-3B-Instruct-4bit";
const std::string kRetiredMicro = "mlx-community/granite-4.0-h-micro-4bit";
const std::string kOperatorModel = "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
const char* const kNothingStored = "no chat model stored yet; the Setup Wizard has not written one";

// The model this installation can operate the studio with; one id today.
bool operates_the_app(const std::string& id) {
    return id == kOperatorModel;
}

// "mlx-community/Qwen3.5-4B-4bit" gives "Qwen3.5-4B-4bit"; an id without a slash comes back whole.
std::string short_name(const std::string& id) {
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

std::string not_downloaded(const std::string& id) {
    return short_name(id) + " is not downloaded; offering it beats fetching 17 GB uninvited";
}

// The stored chat model, trimmed; anything but text counts as empty.
std::string stored_chat_model(const foundation::UserDefaults& d) {
    const QVariant v = d.value(kMlxModelKey);
    if (v.typeId() != QMetaType::QString) return {};
    return v.toString().trimmed().toStdString();
}

// The state of one apply() call. It keeps a reference to the inputs, so it must not outlive them,
// and d() dereferences in.defaults unchecked, so that pointer must be set.
struct Pass {
    const VelkorChatModelMigrationInputs& in;
    VelkorChatModelMigrationReport report;

    foundation::UserDefaults& d() const { return *in.defaults; }

    void writeChatModel(const std::string& id) {
        d().setValue(kMlxModelKey, QString::fromStdString(id));
        // A second write in the same pass replaces the first, so the report names only the final
        // model.
        report.writtenChatModel = id;
    }

    // Skips a step whose marker is set; otherwise records its outcome and
    // sets the marker unless the step must run again.
    template <class Step>
    void run(const char* marker, Step step) {
        // A step skipped here leaves no entry in the outcomes.
        if (d().boolValue(marker, false)) return;
        VelkorMigrationOutcome outcome = step();
        if (outcome.kind != VelkorMigrationOutcome::Case::deferred) d().setValue(marker, true);
        report.outcomes.insert_or_assign(marker, std::move(outcome));
    }

    // Moves the model only on an exact match with from; any other stored model settles the step
    // for good as not applicable.
    VelkorMigrationOutcome replace(const std::string& from, const std::string& to) {
        const std::string stored = stored_chat_model(d());
        if (stored.empty()) return VelkorMigrationOutcome::deferred(kNothingStored);
        if (stored != from)
            return VelkorMigrationOutcome::notApplicable("chat model is " + stored + ", not the " +
                                                         short_name(from) +
                                                         " this migration moves");
        // Only the large operator model has to be downloaded first. The small default is written
        // whether or not it is present.
        if (to == kOperatorModel && !in.downloadedModels.contains(to))
            return VelkorMigrationOutcome::deferred(not_downloaded(to));
        writeChatModel(to);
        return VelkorMigrationOutcome::converged("chat model " + short_name(from) + " -> " +
                                                 short_name(to));
    }

    // Catches an installation still on the small default after the v3.5 step was marked done. The
    // checks run from the cheapest way out to the write.
    VelkorMigrationOutcome repairOperator() {
        const std::string stored = stored_chat_model(d());
        if (stored.empty()) return VelkorMigrationOutcome::deferred(kNothingStored);
        if (operates_the_app(stored))
            return VelkorMigrationOutcome::notApplicable(short_name(stored) +
                                                         " already operates the app");
        // This outcome sets the marker, so removing the endpoint later does not bring the step
        // back.
        if (in.assistantEndpointConfigured)
            return VelkorMigrationOutcome::notApplicable(
                "Vantorel runs on the configured endpoint; the local pick is a chat preference");
        if (stored != kSmallDefault)
            return VelkorMigrationOutcome::notApplicable("chat model " + short_name(stored) +
                                                         " was chosen deliberately");
        if (in.downloadedModels.contains(kOperatorModel)) {
            writeChatModel(kOperatorModel);
            return VelkorMigrationOutcome::converged("recovered the v3.5 promotion: " +
                                                     short_name(kOperatorModel));
        }
        return VelkorMigrationOutcome::deferred(not_downloaded(kOperatorModel));
    }
};

}  // namespace

VelkorChatModelMigrationReport apply(const VelkorChatModelMigrationInputs& inputs) {
    Pass pass{inputs, {}};
    pass.run(kExtractionV136, [&] {
        pass.d().setValue(kExtractionModelKey, QString::fromStdString(kSmallDefault));
        pass.report.writtenExtractionModel = kSmallDefault;
        return VelkorMigrationOutcome::converged("extraction model pinned to " +
                                                 short_name(kSmallDefault));
    });
    pass.run(kChatV191, [&] { return pass.replace(kRetired3B, kSmallDefault); });
    pass.run(kChatV300, [&] { return pass.replace(kRetiredMicro, kSmallDefault); });
    // A stored kRetired3B became kSmallDefault two steps up and moves on to kOperatorModel here if
    // that is downloaded. If not, this step and the next are both deferred.
    pass.run(kChatV350, [&] { return pass.replace(kSmallDefault, kOperatorModel); });
    pass.run(kOperatorV362, [&] { return pass.repairOperator(); });
    // The report is a member of a local, which a plain return would copy.
    return std::move(pass.report);
}

}  // namespace VelkorChatModelMigrations

}  // namespace velkor::ai_settings
