#include "velkor/studio/window/pane_sizing.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace velkor::studio {

double raw_value(StudioPaneGrowth g) {
    return g == StudioPaneGrowth::withDrag ? 1.0 : -1.0;
}

std::optional<StudioPaneGrowth> pane_growth_from_raw(double raw) {
    if (raw == 1.0) return StudioPaneGrowth::withDrag;
    if (raw == -1.0) return StudioPaneGrowth::againstDrag;
    return std::nullopt;
}

double StudioPaneSizeSpec::clamp(double size, std::optional<double> available) const {
    if (!std::isfinite(size)) return defaultSize;
    double upper = maximum;
    if (available && std::isfinite(*available))
        upper = std::min(maximum, std::max(*available, minimum));
    return std::min(upper, std::max(size, minimum));
}

size_t StudioPaneSizeSpecHash::operator()(const StudioPaneSizeSpec& s) const {
    size_t h = 0;
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(s.id));
    mix(std::hash<std::string>{}(s.key));
    mix(std::hash<int>{}(static_cast<int>(s.axis)));
    mix(std::hash<double>{}(raw_value(s.growth)));
    mix(std::hash<double>{}(s.defaultSize));
    mix(std::hash<double>{}(s.minimum));
    mix(std::hash<double>{}(s.maximum));
    mix(std::hash<std::string>{}(s.helpID));
    return h;
}

namespace StudioPaneSpecs {
namespace {
using A = StudioPaneAxis;
using G = StudioPaneGrowth;
const StudioPaneSizeSpec kBrowser{
    "browser", "studio.pane.browserWidth.v1", A::horizontal, G::withDrag, 172, 120,
    480,       "layout.divider.browser"};
const StudioPaneSizeSpec kInspector{
    "inspector", "studio.pane.inspectorWidth.v1", A::horizontal, G::againstDrag, 272, 180,
    560,         "layout.divider.inspector"};
const StudioPaneSizeSpec kCopilot{
    "copilot", "studio.pane.copilotWidth.v1", A::horizontal, G::againstDrag, 320, 240,
    640,       "layout.divider.copilot"};
const StudioPaneSizeSpec kPianoRoll{
    "pianoRoll", "studio.pane.pianoRollHeight.v1", A::vertical, G::againstDrag, 300, 160,
    900,         "layout.divider.pianoRoll"};
const StudioPaneSizeSpec kRouting{
    "routing", "studio.pane.routingHeight.v1", A::vertical, G::againstDrag, 300, 260,
    900,       "layout.divider.routing"};
const StudioPaneSizeSpec kMixer{
    "mixer", "studio.pane.mixerHeight.v1", A::vertical, G::againstDrag, 296, 296,
    720,     "layout.divider.mixer"};
const StudioPaneSizeSpec kKeyboard{
    "keyboard", "studio.pane.keyboardHeight.v1", A::vertical, G::againstDrag, 132, 96,
    420,        "layout.divider.keyboard"};
const std::array<const StudioPaneSizeSpec*, 7> kAll{&kBrowser, &kInspector, &kCopilot, &kPianoRoll,
                                                    &kRouting, &kMixer,     &kKeyboard};
}  // namespace
const StudioPaneSizeSpec& browser() {
    return kBrowser;
}
const StudioPaneSizeSpec& inspector() {
    return kInspector;
}
const StudioPaneSizeSpec& copilot() {
    return kCopilot;
}
const StudioPaneSizeSpec& pianoRoll() {
    return kPianoRoll;
}
const StudioPaneSizeSpec& routing() {
    return kRouting;
}
const StudioPaneSizeSpec& mixer() {
    return kMixer;
}
const StudioPaneSizeSpec& keyboard() {
    return kKeyboard;
}
std::span<const StudioPaneSizeSpec* const> all() {
    return kAll;
}
const StudioPaneSizeSpec* byID(std::string_view id) {
    for (const auto* s : kAll)
        if (s->id == id) return s;
    return nullptr;
}
}  // namespace StudioPaneSpecs

double StudioPaneSizing::available(const StudioPaneSizeSpec& spec, StudioWorkspaceSize workspace,
                                   double otherVisible) {
    const bool wide = spec.axis == StudioPaneAxis::horizontal;
    const double dimension = wide ? workspace.width : workspace.height;
    if (!(dimension > 0) || !std::isfinite(dimension)) return spec.maximum;
    const double reserve = wide ? kTimelineReserveWidth : kTimelineReserveHeight;
    return std::max(spec.minimum, dimension - otherVisible - reserve);
}

StudioPaneSizes::StudioPaneSizes(foundation::UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

StudioPaneSizes& StudioPaneSizes::shared() {
    static StudioPaneSizes* store = new StudioPaneSizes(nullptr);  // lives for the process
    return *store;
}

double StudioPaneSizes::stored(const StudioPaneSizeSpec& spec) {
    if (auto it = cache_.find(spec.key); it != cache_.end()) return it->second;
    const QVariant v = defaults().value(QString::fromStdString(spec.key));
    if (v.isValid()) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A value that is no number is absent.
        if (ok) {
            cache_[spec.key] = d;
            return d;
        }
    }
    return spec.defaultSize;
}

void StudioPaneSizes::set(double value, const StudioPaneSizeSpec& spec,
                          std::optional<double> available) {
    const double clamped = spec.clamp(value, available);
    if (clamped == stored(spec)) return;
    cache_[spec.key] = clamped;
    defaults().setValue(QString::fromStdString(spec.key), clamped);
    emit changed();
}

void StudioPaneSizes::reset(const StudioPaneSizeSpec& spec) {
    cache_.erase(spec.key);
    defaults().remove(QString::fromStdString(spec.key));
    emit changed();
}

double StudioPaneSizes::sizeOf(const QString& id, double available) {
    const StudioPaneSizeSpec* s = StudioPaneSpecs::byID(id.toStdString());
    return s ? size(*s, available) : 0.0;
}

void StudioPaneSizes::setSize(const QString& id, double value, double available) {
    if (const StudioPaneSizeSpec* s = StudioPaneSpecs::byID(id.toStdString()))
        set(value, *s, available);
}

void StudioPaneSizes::resetSize(const QString& id) {
    if (const StudioPaneSizeSpec* s = StudioPaneSpecs::byID(id.toStdString())) reset(*s);
}

StudioDividerHelp divider_help(const StudioPaneSizeSpec& spec) {
    static const std::map<std::string, StudioDividerHelp> entries{
        {"browser",
         {"browser edge", "Resize the browser",
          "Drag this edge to make the song and file list on the left wider or narrower; the "
          "timeline takes back whatever you give up. Double-click to put it back to its normal "
          "width."}},
        {"inspector",
         {"inspector edge", "Resize the inspector",
          "Drag this edge to change how much room the panel on the right gets for describing what "
          "you have selected. Double-click to put it back to its normal width."}},
        {"copilot",
         {"Vantorel edge", "Resize Vantorel's console",
          "Drag this edge to give the assistant you chat with more or less room. Widen it while "
          "you are reading a long answer, narrow it while you are arranging. Double-click to put "
          "it back."}},
        {"pianoRoll",
         {"piano roll edge", "Resize the piano roll",
          "Drag this edge up to make the note editor taller, which shows more pitches at once, or "
          "down to give the arrangement above it more room. Double-click to put it back to its "
          "normal height."}},
        {"routing",
         {"routing edge", "Resize the routing panel",
          "Drag this edge to change how tall the routing and effects panel is, so more of the "
          "effect list and its controls fit without scrolling. Double-click to put it back."}},
        {"mixer",
         {"mixer edge", "Resize the mixer",
          "Drag this edge to change how tall the mixer is. It will not go shorter than one full "
          "channel strip, because a strip that is cut off has buttons you cannot click. "
          "Double-click to put it back."}},
        {"keyboard",
         {"keyboard edge", "Resize the on-screen keyboard",
          "Drag this edge up to make the piano keys taller and easier to hit, or down to win the "
          "space back for the arrangement. Double-click to put it back to its normal height."}},
    };
    auto it = entries.find(spec.id);
    return it == entries.end() ? StudioDividerHelp{} : it->second;
}

QString divider_accessible_label(const StudioPaneSizeSpec& spec) {
    return QStringLiteral("Resize the ") + QString::fromStdString(spec.id) +
           (spec.axis == StudioPaneAxis::vertical ? QStringLiteral(" panel's height")
                                                  : QStringLiteral(" panel's width"));
}

QString divider_accessible_value(double size) {
    return QString::number(static_cast<long long>(std::llround(size))) + QStringLiteral(" points");
}

}  // namespace velkor::studio
