/*
 * Stateless helpers that turn model ids, sizes, banner texts and routes into what the settings
 * page shows. The name, description and size of a local model come from three tables searched by
 * fragment, so an id with extra parts around a known fragment still finds its entry and an unknown
 * one gets a fallback text. routeCardFace() words the card that tells where a route runs, or why
 * it was refused.
 */
#include "velkor/settings/ai/local_models.hpp"

#include <QFileInfo>
#include <QVariantMap>

#include <span>
#include <utility>

#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::settings::ai {

namespace {

using Entry = std::pair<const char*, const char*>;

// The first entry whose fragment `id` holds decides; case-sensitive.
QString firstMatch(const QString& id, std::span<const Entry> table, const QString& otherwise) {
    // Table order matters when an id holds more than one fragment. Fragments are read as Latin-1
    // but values are decoded as UTF-8, so characters outside Latin-1 belong in the values alone.
    for (const auto& [fragment, value] : table)
        if (id.contains(QLatin1String(fragment), Qt::CaseSensitive))
            return QString::fromUtf8(value);
    return otherwise;
}

// A fragment may sit anywhere in the id, so a longer one has to stand before any shorter one it
// contains, or it would not be reached.
constexpr Entry kNames[] = {
    {"Qwen3-30B-A3B", "Qwen3 30B A3B"},
    {"Llama-3.2-3B", "Llama 3.2 3B"},
    {"Meta-Llama-3.1-8B", "Llama 3.1 8B"},
    {"NuExtract", "NuExtract 1.5"},
    {"numind", "NuExtract 1.5"},
    {"gpt-oss-20b", "GPT OSS 20B"},
    {"granite-3.3-8b", "Granite 3.3 8B"},
    {"granite-4.0-h-micro", "Granite 4.0 Micro"},
    {"granite-4.0-h-small", "Granite 4.0 H-Small"},
    {"GLM-4.7", "GLM 4.7 Flash"},
};

constexpr Entry kDescriptions[] = {
    {"Qwen3-30B-A3B", "Strong local MoE (30B/~3B active): best local chat, reasoning & tool use"},
    {"Llama-3.2-3B", "Best creative quality for chat (recommended)"},
    {"Meta-Llama-3.1-8B", "Balanced quality and speed with stronger reasoning"},
    {"NuExtract", "The Engineer default: 100% accurate structured extraction"},
    {"numind", "The Engineer default: 100% accurate structured extraction"},
    {"gpt-oss-20b", "20B params, high quality, best for complex tasks"},
    {"granite-3.3-8b", "8B params, balanced quality and speed"},
    {"granite-4.0-h-micro", "Fast hybrid model, good for chat"},
    {"granite-4.0-h-small", "Larger capacity hybrid model"},
    {"GLM-4.7", "Multilingual, fast generation"},
};

// This table looks for its fragments in an order of its own.
constexpr Entry kSizes[] = {
    {"Qwen3-30B-A3B", "~17GB download"},      {"Llama-3.2-3B", "~2GB download"},
    {"Meta-Llama-3.1-8B", "~5GB download"},   {"gpt-oss-20b", "~11GB download"},
    {"granite-3.3-8b", "~4GB download"},      {"granite-4.0-h-micro", "~2GB download"},
    {"granite-4.0-h-small", "~5GB download"}, {"GLM-4.7", "~16GB download"},
    {"NuExtract", "~1GB download"},           {"numind", "~1GB download"},
};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The part of an id after its last "/", the whole id when it has none.
QString shortName(const std::string& id) {
    // "org/model-7b" gives "model-7b". An id that ends in "/" gives an empty string, as substr()
    // accepts an offset equal to the length.
    const auto at = id.rfind('/');
    return q(at == std::string::npos ? id : id.substr(at + 1));
}

}  // namespace

QString mlxModelDisplayName(const QString& id) {
    QString rest = id;
    // The prefix is cut for the fallback's sake: an id without an entry, such as
    // "mlx-community/foo-7b", is shown as "foo-7b".
    rest.remove(QStringLiteral("mlx-community/"));
    return firstMatch(rest, kNames, rest);
}

QString mlxModelDescription(const QString& id) {
    return firstMatch(id, kDescriptions, QStringLiteral("MLX-optimized model"));
}

QString mlxModelSize(const QString& id) {
    // The order of kSizes shows when an id holds two fragments: one with both "NuExtract" and
    // "gpt-oss-20b" is named "NuExtract 1.5", since kNames has that entry first, but gets "~11GB
    // download" here.
    return firstMatch(id, kSizes, QStringLiteral("Size varies"));
}

bool checkMLXModelDownloaded(const QString& id, const QString& home) {
    // Looks at the disk on each call and keeps no result, so a model fetched by another program is
    // noticed the next time. The test is for the path's existence, not for what it holds.
    return QFileInfo::exists(
        assistant::VantorelLocalModelInventory::cachePath(id.toStdString(), home));
}

QString recommendedMLXModel(std::uint64_t physicalMemoryBytes) {
    // The same rule as the local provider's default model.
    return defaultModel(ai_settings::LLMProvider::mlxLocal, physicalMemoryBytes);
}

QString modelSizeText(double gigabytes) {
    // asprintf() writes a decimal point whatever the locale: 17.16 gives "17.2GB" and 0.04 gives
    // "0.0GB".
    return QString::asprintf("%.1f", gigabytes) + QStringLiteral("GB");
}

BannerTone bannerTone(const QString& text) {
    // The success mark is looked for first, so a text holding both marks counts as success.
    if (text.contains(QChar(0x2705))) return BannerTone::success;
    if (text.contains(QChar(0x274C))) return BannerTone::failure;
    return BannerTone::plain;
}

QString bannerToneName(BannerTone tone) {
    switch (tone) {
        case BannerTone::success:
            return QStringLiteral("success");
        case BannerTone::failure:
            return QStringLiteral("failure");
        case BannerTone::plain:
            // Leads to the return after the switch, which also answers for a value outside the
            // enum. Having no default lets a compiler warn when a new tone is left out.
            break;
    }
    return QStringLiteral("plain");
}

RouteCardFace routeCardFace(const assistant::VantorelOperatorRoute& route) {
    using Route = assistant::VantorelOperatorRoute;
    using Source = assistant::VantorelRouteSource;
    RouteCardFace face;
    switch (route.kind) {
        case Route::Kind::local:
            // Just the last part of the id is shown, so "org/model-7b" reads "Runs on model-7b on
            // this computer."
            face.text = QStringLiteral("Runs on ") + shortName(route.model) +
                        QStringLiteral(
                            " on this computer. It needs roughly 20 GB of memory "
                            "while it is loaded.");
            break;
        case Route::Kind::remote:
            // The full id is kept here: "org/model-7b" from a source other than copilotEndpoint
            // reads "Runs on org/model-7b, from Settings › LLM & Models. It uses no memory on this
            // computer."
            face.text =
                QStringLiteral("Runs on ") +
                (route.model.empty() ? QStringLiteral("the configured endpoint") : q(route.model)) +
                QStringLiteral(", from ") +
                (route.source.kind == Source::Kind::copilotEndpoint
                     ? QStringLiteral("Settings \u203a Vantorel")
                     : QStringLiteral("Settings \u203a LLM & Models")) +
                QStringLiteral(". It uses no memory on this computer.");
            break;
        case Route::Kind::refused:
            // A refused route leaves text untouched and speaks through the headline, detail and
            // offers instead.
            face.refused = true;
            face.headline = q(route.refusal.headline);
            face.detail = q(route.refusal.detail);
            for (const auto& offer : route.refusal.offers)
                face.offers.push_back(
                    QVariantMap{{"title", q(offer.title())}, {"detail", q(offer.detail())}});
            break;
    }
    return face;
}

}  // namespace velkor::settings::ai
