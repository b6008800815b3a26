#pragma once
// The assistant's endpoint form and the remote agent service's settings
// section without their views. Every form keeps its own view state; all of
// them edit the same stored settings and keychain items. GUI thread only.

#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>

#include "velkor/foundation/main_task.hpp"
#include "velkor/studio_assistant/tarvix.hpp"
#include "velkor/studio_assistant/vantorel_diagnostics.hpp"

namespace velkor::studio_copilot {

inline constexpr double kSavedFlashSeconds = 1.6;
inline constexpr const char* kKeyStoredPrompt = "Stored in the keyring (leave blank to keep)";
inline constexpr const char* kKeyOptionalPrompt = "Optional for local gateways";

// The assistant's save rule, shared by every form that edits its settings:
// the stored endpoint and model trimmed in place, then a typed key, trimmed,
// into the assistant's keyring item. A blank key leaves the stored one alone.
enum class VantorelKeySave {
    none,    // the typed key was blank
    stored,  // the item holds the typed key now
    failed   // the item does not hold it after the write
};
VantorelKeySave saveVantorelSettings(const std::string& typedKey);

// A connection test's outcome as the probe result view reads it: empty before
// the first test, else `ok` with `summary`, or `headline`, `guidance`, `detail`.
QVariantMap probeOutcomeMap(const std::optional<studio_assistant::VantorelProbeOutcome>& o);

class VantorelConfigFormPresenter final : public QObject {
    Q_OBJECT
  public:
    explicit VantorelConfigFormPresenter(studio_assistant::HttpSeam seam = {},
                                         QObject* parent = nullptr);
    // The form's view state goes with it: its waits end now.
    ~VantorelConfigFormPresenter() override;

    std::string endpoint() const;  // as stored, untrimmed
    void setEndpoint(const std::string& text);
    std::string model() const;
    void setModel(const std::string& text);
    const std::string& apiKey() const { return apiKey_; }
    void setApiKey(std::string key);
    bool keyPresent() const { return keyPresent_; }
    std::string keyPrompt() const;
    bool savedFlash() const { return savedFlash_; }
    // A typed key is on its way to the keyring (a locked one asks first).
    bool saving() const { return saving_; }
    bool probing() const { return probing_; }
    const std::optional<studio_assistant::VantorelProbeOutcome>& probeOutcome() const {
        return probeOutcome_;
    }
    // How many probes this form started (tests: one at a time).
    int probesStarted() const { return probesStarted_; }

    void commit();     // Save
    void runProbe();   // Test connection
    void removeKey();  // Remove stored key

  signals:
    void changed();

  private:
    foundation::MainTask flash();
    foundation::MainTask probe(std::string endpoint, std::string model);
    foundation::MainTask saveKey(std::string key, std::uint64_t save);
    // The flash and the connection test that follow a save.
    void saved();

    studio_assistant::HttpSeam seam_;
    std::string apiKey_;
    bool keyPresent_ = false;
    bool savedFlash_ = false;
    bool saving_ = false;
    std::uint64_t saves_ = 0;  // the last save's number: only its answer lands
    bool probing_ = false;
    int probesStarted_ = 0;
    std::optional<studio_assistant::VantorelProbeOutcome> probeOutcome_;
    foundation::MainTask flashTask_;
    foundation::MainTask probeTask_;
    foundation::MainTask saveTask_;
};

class TarvixSettingsSectionPresenter final : public QObject {
    Q_OBJECT
  public:
    explicit TarvixSettingsSectionPresenter(studio_assistant::HttpSeam seam = {},
                                            QObject* parent = nullptr);
    ~TarvixSettingsSectionPresenter() override;

    studio_assistant::TarvixAgentCatalog& catalog() { return catalog_; }
    const std::string& base() const { return base_; }
    void setBase(std::string b);
    const std::string& apiKey() const { return apiKey_; }
    void setApiKey(std::string key);
    bool keyPresent() const { return keyPresent_; }
    // A typed key is on its way to the keyring.
    bool saving() const { return saving_; }
    std::string keyPrompt() const;
    std::string basePrompt() const;

    void commitBase();  // Return in the base field
    void saveKey();
    void removeKey();
    void refreshAgents();

    // The status area: the first case that holds.
    struct Status {
        enum class Kind { saving, loading, notConfigured, error, agents, nothing };
        Kind kind = Kind::nothing;
        std::string text;  // saving, loading, notConfigured, error, the agents' heading
        bool operator==(const Status&) const = default;
    };
    Status status() const;
    // One agent's row text: the name, and "— " and the description when there is one.
    static std::optional<std::string> descriptionLine(const studio_assistant::TarvixAgent& a);

  signals:
    void changed();

  private:
    foundation::MainTask storeKey(std::string key, std::uint64_t save);

    studio_assistant::TarvixAgentCatalog catalog_;
    std::string base_;
    std::string apiKey_;
    bool keyPresent_ = false;
    bool saving_ = false;
    std::uint64_t saves_ = 0;  // the last save's number: only its answer lands
    foundation::MainTask saveTask_;
};

}  // namespace velkor::studio_copilot
