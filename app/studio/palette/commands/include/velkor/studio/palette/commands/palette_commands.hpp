#pragma once
// The studio's plain-language commands: one table behind the command palette
// and the Song, Track, Clip and Transport menus, the values that travel with
// a command, and the one decision both use when a command is picked (refuse
// with a reason, ask for a value, ask for a second Return, refuse a typed
// value, or commit). Nothing here holds state: every rule reads the view
// model, the piano roll and the routing controller when it is asked.

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/kit/param_unit.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"

namespace velkor::studio {

using studio::kit::StudioParamUnit;

struct StudioPaletteArgument {
    enum class Kind { number, text };
    Kind kind = Kind::number;
    QString prompt;
    // A number's unit and closed range.
    StudioParamUnit unit = StudioParamUnit::plain;
    double lower = 0;
    double upper = 0;
    // A text's placeholder, also its starting answer without a current value.
    QString placeholder;

    static StudioPaletteArgument number(QString prompt, StudioParamUnit unit, double lower,
                                        double upper);
    static StudioPaletteArgument text(QString prompt, QString placeholder);
};

struct StudioPaletteValue {
    enum class Kind { nothing, number, text };
    Kind kind = Kind::nothing;
    double number = 0;
    QString text;
    bool operator==(const StudioPaletteValue&) const = default;

    static StudioPaletteValue ofNumber(double v) { return {Kind::number, v, {}}; }
    static StudioPaletteValue ofText(QString t) { return {Kind::text, 0, std::move(t)}; }
    // The value read as its argument's kind: another kind counts as 0 or "".
    double asNumber() const { return kind == Kind::number ? number : 0; }
    QString asText() const { return kind == Kind::text ? text : QString(); }
};

struct StudioPaletteAvailability {
    std::optional<QString> reason;  // none: ready
    bool ready() const { return !reason.has_value(); }
    bool operator==(const StudioPaletteAvailability&) const = default;
};

struct StudioPaletteStage {
    enum class Kind { browsing, argument, confirming };
    Kind kind = Kind::browsing;
    QString name;  // the command's, outside browsing
    bool operator==(const StudioPaletteStage&) const = default;

    static StudioPaletteStage browsing() { return {}; }
    static StudioPaletteStage argument(QString n) { return {Kind::argument, std::move(n)}; }
    static StudioPaletteStage confirming(QString n) { return {Kind::confirming, std::move(n)}; }
};

struct StudioPaletteStep {
    enum class Kind { blocked, askForArgument, askForConfirmation, commit, rejected };
    Kind kind = Kind::blocked;
    // blocked: the reason; askForArgument: the prompt; askForConfirmation
    // and rejected: the message.
    QString text;
    QString startingAnswer;    // askForArgument
    StudioPaletteValue value;  // commit
    bool operator==(const StudioPaletteStep&) const = default;
};

struct StudioPaletteCommand {
    using Block = std::function<std::optional<QString>(const StudioPaletteContext&)>;
    using Perform = std::function<void(const StudioPaletteContext&, const StudioPaletteValue&)>;

    QString name;   // the catalogue command it stands for; unique in the table
    QString title;  // what the user reads
    std::optional<QString> keys;
    std::optional<StudioPaletteArgument> argument;
    bool destructive = false;
    Block block;  // empty: always available
    Perform perform;
    std::function<double(const StudioPaletteContext&)> initialNumber;
    std::function<QString(const StudioPaletteContext&)> initialString;

    // Typed text as this command's value; none when it is not one. Numbers
    // are clamped into the range (not finite: the lower bound) and kept to
    // six decimals.
    std::optional<StudioPaletteValue> parse(const QString& typed) const;
};

namespace StudioPaletteCommands {
// The 54 commands in table order, built once.
const std::vector<StudioPaletteCommand>& all();
// The first command of that name, or none.
const StudioPaletteCommand* find(QStringView name);
}  // namespace StudioPaletteCommands

namespace StudioPaletteFormat {
// A starting answer in the unit's own form, read back by the unit's parser.
QString text(double value, StudioParamUnit unit);
}  // namespace StudioPaletteFormat

namespace StudioPaletteParse {
std::optional<engine_client::StudioTimeSignature> timeSignature(QStringView text);
std::optional<engine_client::StudioFxKind> fxKind(QStringView text);
}  // namespace StudioPaletteParse

namespace StudioPaletteFlow {
inline constexpr const char* kStillLoading = "The project is still loading.";

StudioPaletteStep step(const StudioPaletteCommand& command, const StudioPaletteStage& stage,
                       const QString& typed, const StudioPaletteContext& context);

// Where a palette opened for a menu item starts.
struct Start {
    StudioPaletteStage stage;
    QString prompt;
    QString typed;
    bool operator==(const Start&) const = default;
};
std::optional<Start> seeded(QStringView name, const StudioPaletteContext& context);
}  // namespace StudioPaletteFlow

// The shared availability rules' reasons.
namespace StudioPaletteReasons {
inline constexpr const char* needsTrack =
    "Select a clip on the track first, or drag across one track in the bar numbers.";
inline constexpr const char* needsClip = "Select a clip on the timeline first.";
inline constexpr const char* needsRecording = "Nothing is recording right now.";
inline constexpr const char* needsNoteSession = "Open the piano roll on a MIDI clip first.";
inline constexpr const char* needsSelectedNotes = "Select some notes in the piano roll first.";
inline constexpr const char* needsEffectsPanel = "Open the Effects panel first.";
inline constexpr const char* needsSelectedEffect = "Click an effect in the Effects panel first.";
}  // namespace StudioPaletteReasons

}  // namespace velkor::studio
