/*
 * Defines the size limits of the resizable panes and keeps the sizes the user chose. A spec clamps
 * a requested size to its own limits and to the room the workspace leaves; the store then caches
 * the result, writes it to the user defaults and signals the change. Ids given as text are looked
 * up in the spec table first, and unknown ones have no effect. Divider help and accessible texts
 * are derived from the same specs.
 */
#include "velkor/studio/window/pane_sizing.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {

double raw_value(StudioPaneGrowth g) {
    return g == StudioPaneGrowth::withDrag ? 1.0 : -1.0;
}

// Both raw values are exact as doubles, so plain comparison is enough; anything else, NaN
// included, gives nothing.
std::optional<StudioPaneGrowth> pane_growth_from_raw(double raw) {
    if (raw == 1.0) return StudioPaneGrowth::withDrag;
    if (raw == -1.0) return StudioPaneGrowth::againstDrag;
    return std::nullopt;
}

double StudioPaneSizeSpec::clamp(double size, std::optional<double> available) const {
    // NaN or infinity would otherwise pass into the layout and the saved settings.
    if (!std::isfinite(size)) return defaultSize;
    double upper = maximum;
    if (available && std::isfinite(*available))
        upper = std::min(maximum, std::max(*available, minimum));
    // The room is first raised to the minimum, so the upper limit never drops below the lower. For
    // the browser (120 to 480), a request of 600 gives 400 when 400 is available, and 120 when
    // only 50 is.
    return std::min(upper, std::max(size, minimum));
}

size_t StudioPaneSizeSpecHash::operator()(const StudioPaneSizeSpec& s) const {
    size_t h = 0;
    // The shifts of the running hash make the order of the fields count, so swapping two different
    // strings normally changes the result.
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
// The three numbers are the default, minimum and maximum size. The second string is the key the
// size is saved under, so changing it would leave users' saved sizes unread.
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
// Default and minimum are equal here, so this pane can only be made larger than it starts.
const StudioPaneSizeSpec kMixer{
    "mixer", "studio.pane.mixerHeight.v1", A::vertical, G::againstDrag, 296, 296,
    720,     "layout.divider.mixer"};
const StudioPaneSizeSpec kKeyboard{
    "keyboard", "studio.pane.keyboardHeight.v1", A::vertical, G::againstDrag, 132, 96,
    420,        "layout.divider.keyboard"};
// Lookup by id searches this table, so a spec left out of it cannot be reached by its id.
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
    // Before the workspace has a usable size there is nothing to subtract from, so only the spec's
    // maximum limits the pane. The negated test also catches NaN.
    if (!(dimension > 0) || !std::isfinite(dimension)) return spec.maximum;
    const double reserve = wide ? kTimelineReserveWidth : kTimelineReserveHeight;
    // When the other panes and the timeline's reserve leave too little, the minimum is still
    // granted.
    return std::max(spec.minimum, dimension - otherVisible - reserve);
}

StudioPaneSizes::StudioPaneSizes(foundation::UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

StudioPaneSizes& StudioPaneSizes::shared() {
    static StudioPaneSizes* store = new StudioPaneSizes(nullptr);  // lives for the process
    return *store;
}

// Looks in the cache, then the user defaults, then falls back to the spec's default. The value
// comes back unclamped, and the fallback is not cached, so a later call asks the settings again.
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
    // Compared after clamping, so dragging on past a limit neither writes nor signals again.
    // Choosing the default size while nothing is stored also writes nothing.
    if (clamped == stored(spec)) return;
    // The cache is updated before the signal, so a handler that reads the size gets the new one.
    cache_[spec.key] = clamped;
    defaults().setValue(QString::fromStdString(spec.key), clamped);
    emit changed();
}

void StudioPaneSizes::reset(const StudioPaneSizeSpec& spec) {
    // Both copies must go: a cached value would hide the removal, and a saved one would be read
    // back on the next lookup.
    cache_.erase(spec.key);
    defaults().remove(QString::fromStdString(spec.key));
    emit changed();
}

// An unknown id gives 0, which no spec allows as a size, since the smallest minimum is 96.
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
    // The texts live in the help catalogue, with every other control's.
    const auto* e = studio::StudioHelpCatalog::entry(QString::fromStdString(spec.helpID));
    // A help id without a catalogue entry gives empty texts instead of a null access.
    return e ? StudioDividerHelp{e->control, e->terse, e->teaching} : StudioDividerHelp{};
}

// For the browser this reads "Resize the browser panel's width".
QString divider_accessible_label(const StudioPaneSizeSpec& spec) {
    return QStringLiteral("Resize the ") + QString::fromStdString(spec.id) +
           (spec.axis == StudioPaneAxis::vertical ? QStringLiteral(" panel's height")
                                                  : QStringLiteral(" panel's width"));
}

QString divider_accessible_value(double size) {
    // Rounds to the nearest whole number, halves away from zero, so 171.5 is spoken as "172
    // points".
    return QString::number(static_cast<long long>(std::llround(size))) + QStringLiteral(" points");
}

}  // namespace velkor::studio
