#pragma once
// The maker's remote agent service: where it is (one setting over a built-in
// default), the key item, and the list of agents the key may use.

#include <QObject>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/assistant/http_exchange.hpp"

namespace velkor::assistant {

namespace TarvixConfig {
inline constexpr const char* kBaseKey = "vantorel.tarvix.base";
// The build's default base (https, path "/api/v1/openai/v1").
std::string defaultBase();
// As stored when set and not empty, else the default.
std::string base();
// The base, its trailing slashes removed, followed by `suffix`; none when
// nothing is left or the text is no http(s) address.
std::optional<QUrl> normalizedURL(const std::string& suffix);
std::optional<QUrl> normalizedURL(const std::string& base, const std::string& suffix);
// The registry: the base without its "/api/v1/openai/v1" path end, then
// the path segments "api/v1/agents".
std::optional<QUrl> agentsURL();
std::optional<QUrl> agentsURL(const std::string& base);
}  // namespace TarvixConfig

namespace TarvixKeychain {
inline constexpr const char* kService = "com.velkor.musicstudio.tarvix";
inline constexpr const char* kAccount = "api_key";
foundation::StudioKeychainItem& item();
// The key when stored and not empty.
std::optional<std::string> key();
}  // namespace TarvixKeychain

struct TarvixAgent {
    std::string id;  // never empty; the model name of chat requests
    std::string name;
    std::optional<std::string> description;
    bool operator==(const TarvixAgent&) const = default;
};

class TarvixAgentCatalog final : public QObject {
    Q_OBJECT
  public:
    explicit TarvixAgentCatalog(HttpSeam seam = {}, QObject* parent = nullptr);

    const std::vector<TarvixAgent>& agents() const { return agents_; }
    // A request under way, or the key it needs still being read.
    bool loading() const { return loading_ || waitingForKey_ > 0; }
    const std::optional<std::string>& error() const { return error_; }

    // GUI thread; never fails: the outcome lands in the three fields.
    void refresh();

    static std::optional<QUrl> modelsURL(const std::string& base);
    // Entries with a text id, sorted by name without regard to case, stably.
    static std::vector<TarvixAgent> parse(const QByteArray& body);

  signals:
    void changed();

  private:
    foundation::MainTask runRefresh(std::string key, QUrl url);
    void refreshWith(std::optional<std::string> key);
    foundation::MainTask refreshWhenKnown(QFuture<std::optional<std::string>> key);
    void publish(std::vector<TarvixAgent> agents, bool loading, std::optional<std::string> error);

    HttpSeam seam_;
    std::vector<TarvixAgent> agents_;
    bool loading_ = false;
    int waitingForKey_ = 0;
    std::optional<std::string> error_;
    std::vector<foundation::MainTask> tasks_;
};

}  // namespace velkor::assistant
