#pragma once
// The assistant's endpoint form and the remote agent service's settings
// section without their views. Every form keeps its own view state; all of
// them edit the same stored settings and keychain items. GUI thread only.

#include <QObject>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/assistant/tarvix.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::studio {

inline constexpr double kSavedFlashSeconds = 1.6;
inline constexpr const char* kKeyStoredPrompt = "Stored in the keyring (leave blank to keep)";
inline constexpr const char* kKeyOptionalPrompt = "Optional for local gateways";

// The assistant's save rule, shared by every form that edits its settings:
// the stored endpoint and model trimmed in place. A typed key, trimmed, goes
// to the assistant's keyring item through KeyringWrites; a blank one leaves
// the stored key alone.
void storeVantorelFields();

// One view's saves and removals of a keyring item, none of them waiting on
// the keyring (a locked one asks first, and may answer much later). Only the
// last one asked for lands: an earlier answer arriving after it is dropped,
// so the last Save wins and a Remove overrides a Save still waiting.
class KeyringWrites {
  public:
    // Told the keyring's answer (true when it agreed) on the GUI thread, with
    // saving() already false; never after the owner of this object is gone.
    using Landed = std::function<void(bool agreed)>;

    KeyringWrites();
    ~KeyringWrites();
    KeyringWrites(const KeyringWrites&) = delete;
    KeyringWrites& operator=(const KeyringWrites&) = delete;

    // A write is on its way: the view shows it is saving.
    bool saving() const { return state_->saving; }
    // `key` is trimmed and not blank.
    void save(foundation::StudioKeychainItem& item, const std::string& key, Landed landed);
    void remove(foundation::StudioKeychainItem& item, Landed landed);
    // Overrides a save still waiting without asking for another (a blank
    // Save, a removal that waits); a removal still waiting stays, since a
    // blank Save writes nothing over it.
    void overtake();
    // After a save has landed: the field keeps a key typed meanwhile, and
    // goes blank only while it still holds the key that was stored.
    static bool stillTyped(const std::string& field, const std::string& saved) {
        return foundation::trim_white(field) == saved;
    }

  private:
    struct State {
        std::uint64_t asked = 0;  // the last write's number: only its answer lands
        bool saving = false;
        bool removal = false;  // what is under way is a removal
        bool gone = false;
    };
    static foundation::MainTask await(std::shared_ptr<State> state, QFuture<bool> answer,
                                      Landed landed);
    void begin(QFuture<bool> answer, bool removal, Landed landed);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    foundation::MainTask task_;
};

class VantorelConfigFormPresenter final : public QObject {
    Q_OBJECT
  public:
    explicit VantorelConfigFormPresenter(assistant::HttpSeam seam = {},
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
    // A typed key or a removal is on its way to the keyring (a locked one asks first).
    bool saving() const { return keyWrites_.saving(); }
    bool probing() const { return probing_; }
    const std::optional<assistant::VantorelProbeOutcome>& probeOutcome() const {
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
    // The flash and the connection test that follow a save.
    void saved();

    assistant::HttpSeam seam_;
    std::string apiKey_;
    bool keyPresent_ = false;
    bool savedFlash_ = false;
    bool probing_ = false;
    // A blank Save met a removal still waiting: its test runs once that has landed.
    bool probeAfterRemoval_ = false;
    int probesStarted_ = 0;
    std::optional<assistant::VantorelProbeOutcome> probeOutcome_;
    foundation::MainTask flashTask_;
    foundation::MainTask probeTask_;
    KeyringWrites keyWrites_;
};

class TarvixSettingsSectionPresenter final : public QObject {
    Q_OBJECT
  public:
    explicit TarvixSettingsSectionPresenter(assistant::HttpSeam seam = {},
                                            QObject* parent = nullptr);
    ~TarvixSettingsSectionPresenter() override;

    assistant::TarvixAgentCatalog& catalog() { return catalog_; }
    const std::string& base() const { return base_; }
    void setBase(std::string b);
    const std::string& apiKey() const { return apiKey_; }
    void setApiKey(std::string key);
    bool keyPresent() const { return keyPresent_; }
    // A typed key or a removal is on its way to the keyring.
    bool saving() const { return keyWrites_.saving(); }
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
    static std::optional<std::string> descriptionLine(const assistant::TarvixAgent& a);

  signals:
    void changed();

  private:
    assistant::TarvixAgentCatalog catalog_;
    std::string base_;
    std::string apiKey_;
    bool keyPresent_ = false;
    KeyringWrites keyWrites_;
};

}  // namespace velkor::studio
