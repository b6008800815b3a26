#pragma once
// What the AI settings page shows of local models and of the assistant's
// route, as plain functions: the on-device chat models' display texts, the
// on-disk check in the model hub's cache, the model recommended for this
// machine's memory, a listed model's size text, the download banner's tone
// and the route card's texts. No state; the presenter calls them on every
// refresh.

#include <QString>
#include <QVariantList>

#include <cstdint>

namespace velkor::assistant {
struct VantorelOperatorRoute;
}

namespace velkor::settings::ai {

// The on-device model's name, description and download size, by the first
// fragment of its id found (case-sensitive); the name is looked for with
// every "mlx-community/" removed.
QString mlxModelDisplayName(const QString& id);
QString mlxModelDescription(const QString& id);
QString mlxModelSize(const QString& id);
// Whether "models--<id, each "/" as "--">" stands under `home`'s
// ".cache/huggingface/hub" (a file or a folder, empty or not).
bool checkMLXModelDownloaded(const QString& id, const QString& home);
// The on-device model for a machine of this much installed memory.
QString recommendedMLXModel(std::uint64_t physicalMemoryBytes);
// A listed model's size: one decimal, "GB" straight after ("3.5GB").
QString modelSizeText(double gigabytes);

// The download banner's colour: green for U+2705, else red for U+274C, else
// the banner's own default.
enum class BannerTone { plain, success, failure };
BannerTone bannerTone(const QString& text);
QString bannerToneName(BannerTone tone);  // "plain", "success", "failure"

// The assistant route card, as it reads.
struct RouteCardFace {
    bool refused = false;
    QString text;      // remote and local
    QString headline;  // refused
    QString detail;    // refused
    // One {"title", "detail"} map per offer, in the refusal's order.
    QVariantList offers;
    bool operator==(const RouteCardFace&) const = default;
};
RouteCardFace routeCardFace(const assistant::VantorelOperatorRoute& route);

}  // namespace velkor::settings::ai
