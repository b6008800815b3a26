// Project::apply_cmd: one branch per command, chosen by the command's index.

#include <fmt/format.h>
#include <type_traits>

#include "apply/branches.hpp"

namespace velkor::timeline_core {

namespace {

// Commands whose work happens outside the project model (files, playback,
// recording, MIDI, jobs, exports, transaction brackets): the empty effect,
// whatever they name.
template <class R>
constexpr bool leaves_project_alone = false;
#define VELKOR_LEAVES_ALONE(R) \
    template <>                \
    constexpr bool leaves_project_alone<R> = true;
VELKOR_LEAVES_ALONE(ProjectNew)
VELKOR_LEAVES_ALONE(ProjectOpen)
VELKOR_LEAVES_ALONE(ProjectSave)
VELKOR_LEAVES_ALONE(TransportPlay)
VELKOR_LEAVES_ALONE(TransportStop)
VELKOR_LEAVES_ALONE(TransportSeek)
VELKOR_LEAVES_ALONE(TransportLoopClear)
VELKOR_LEAVES_ALONE(TransportMetronome)
VELKOR_LEAVES_ALONE(RecordStart)
VELKOR_LEAVES_ALONE(RecordRotate)
VELKOR_LEAVES_ALONE(RecordStop)
VELKOR_LEAVES_ALONE(RecordCancel)
VELKOR_LEAVES_ALONE(RecordInputListen)
VELKOR_LEAVES_ALONE(MidiDeviceSelect)
VELKOR_LEAVES_ALONE(MidiPortRoleSet)
VELKOR_LEAVES_ALONE(MidiLearnStart)
VELKOR_LEAVES_ALONE(MidiLearnStop)
VELKOR_LEAVES_ALONE(MidiBindingSet)
VELKOR_LEAVES_ALONE(MidiBindingClear)
VELKOR_LEAVES_ALONE(MidiMapImport)
VELKOR_LEAVES_ALONE(MidiMapExport)
VELKOR_LEAVES_ALONE(MidiReload)
VELKOR_LEAVES_ALONE(GenCancel)
VELKOR_LEAVES_ALONE(ExportMaster)
VELKOR_LEAVES_ALONE(ExportStems)
VELKOR_LEAVES_ALONE(ExportManifest)
VELKOR_LEAVES_ALONE(PublishTrack)
VELKOR_LEAVES_ALONE(TxnBegin)
VELKOR_LEAVES_ALONE(TxnCommit)
#undef VELKOR_LEAVES_ALONE

template <class R>
concept HasBranch = requires(Project& project, const R& record) {
    { apply_one(project, record) } -> std::same_as<ApplyResult>;
};

}  // namespace

ApplyResult Project::apply_cmd(const Cmd& cmd) {
    return cmd.visit([this](const auto& record) -> ApplyResult {
        using R = std::remove_cvref_t<decltype(record)>;
        if constexpr (leaves_project_alone<R>) {
            return CmdEffect::none();
        } else if constexpr (HasBranch<R>) {
            return apply_one(*this, record);
        } else {
            // Never a silent success for a command this build cannot apply.
            return command_failure(CommandErrorKind::InvalidParams,
                                   fmt::format("{}: this build cannot apply this command yet",
                                               Cmd::name(cmd_index_v<R>)));
        }
    });
}

}  // namespace velkor::timeline_core
