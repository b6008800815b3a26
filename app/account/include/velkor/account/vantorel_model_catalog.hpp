#pragma once
// The models the assistant's gateway serves: one GET of its "/models" page
// parsed into rows with a price label, the dock's observed list of them, and
// the verdict on the configured model against one page.

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QUrl>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/foundation/main_task.hpp"
#include "velkor/assistant/http_exchange.hpp"

namespace velkor::account {

struct VantorelGatewayModel {
    std::string id;  // as the gateway wrote it
    std::string displayName;
    bool isFree = false;
    std::optional<std::string> priceLabel;
    bool operator==(const VantorelGatewayModel&) const = default;
};

struct VantorelCatalogPage {
    std::vector<VantorelGatewayModel> models;
    bool truncated = false;  // the answer filled the page limit
    bool operator==(const VantorelCatalogPage&) const = default;
};

// What a fetch throws: an HTTP status outside 2xx, no URL, or a transport
// failure with the client's own description.
struct CatalogError {
    enum class Kind { http, badURL, transport };
    Kind kind = Kind::transport;
    int status = 0;
    std::string description;
    bool operator==(const CatalogError&) const = default;
};

using CatalogFetch = std::expected<VantorelCatalogPage, CatalogError>;

struct VantorelModelResolution {
    struct Served {
        std::string id;
        bool operator==(const Served&) const = default;
    };
    struct Adopted {
        std::string from, to;
        bool operator==(const Adopted&) const = default;
    };
    struct Ambiguous {
        std::string configured;
        std::vector<VantorelGatewayModel> candidates;
        bool operator==(const Ambiguous&) const = default;
    };
    struct NotServed {
        std::string configured;
        std::vector<VantorelGatewayModel> candidates;
        bool operator==(const NotServed&) const = default;
    };
    struct Unset {
        std::vector<VantorelGatewayModel> candidates;
        bool operator==(const Unset&) const = default;
    };
    struct Undetermined {
        std::string reason;
        bool operator==(const Undetermined&) const = default;
    };
    std::variant<Served, Adopted, Ambiguous, NotServed, Unset, Undetermined> value;
    bool operator==(const VantorelModelResolution&) const = default;
};

inline constexpr int kCatalogPageLimit = 1000;
inline constexpr double kCatalogTimeoutSeconds = 12.0;

class VantorelModelCatalog final : public QObject {
    Q_OBJECT
  public:
    explicit VantorelModelCatalog(assistant::HttpSeam seam = {}, QObject* parent = nullptr);

    const std::vector<VantorelGatewayModel>& models() const { return models_; }
    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& loadedEndpoint() const { return loadedEndpoint_; }

    // GUI thread; never fails: every outcome lands in the fields above.
    // The handle tells when the fetch has landed (tests, the picker's task).
    foundation::MainTask refresh(std::string endpoint, std::optional<std::string> apiKey);
    // Fetches unless `loadedEndpoint` is this endpoint and models are held.
    foundation::MainTask refreshIfNeeded(std::string endpoint, std::optional<std::string> apiKey);

    // The text with every trailing "/" removed, then "/models?limit=1000";
    // none when nothing is left or it is no URL. Does not trim.
    static std::optional<QUrl> modelsURL(const std::string& endpoint);
    static QFuture<CatalogFetch> fetchPage(const std::string& endpoint,
                                           const std::optional<std::string>& apiKey,
                                           assistant::HttpSeam seam = {});

    // ---- parsing, used by fetchPage ----
    static std::vector<nlohmann::json> rows(const QByteArray& data);
    static std::optional<double> numeric(const nlohmann::json* value);
    struct Pricing {
        bool isFree = false;
        std::optional<std::string> priceLabel;
    };
    static Pricing pricing(const std::string& id, const nlohmann::json& row);
    static std::vector<VantorelGatewayModel> parseRows(const std::vector<nlohmann::json>& rows);
    static std::vector<VantorelGatewayModel> parse(const QByteArray& data);
    // A whole answer body as fetchPage reads it.
    static VantorelCatalogPage page(const QByteArray& data);

  signals:
    void changed();

  private:
    foundation::MainTask runRefresh(std::string endpoint, std::optional<std::string> apiKey,
                                    uint64_t ticket);
    void fail(std::string error);

    assistant::HttpSeam seam_;
    std::vector<VantorelGatewayModel> models_;
    bool loading_ = false;
    std::optional<std::string> error_;
    std::optional<std::string> loadedEndpoint_;
    uint64_t ticket_ = 0;  // of the newest refresh
};

namespace VantorelModelReconciler {
std::set<std::string> tokens(const std::string& text);
std::vector<VantorelGatewayModel> suggestions(const std::string& configured,
                                              const std::vector<VantorelGatewayModel>& models,
                                              std::size_t limit);
VantorelModelResolution resolve(const std::string& configured, const VantorelCatalogPage& page);
}  // namespace VantorelModelReconciler

// The locale-aware, case-insensitive order of display names.
int compare_display_names(const std::string& a, const std::string& b);

}  // namespace velkor::account
