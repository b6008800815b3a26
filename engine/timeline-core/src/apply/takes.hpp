#pragma once
// Command branches: Takes, generation, imports, exports and transactions.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const TransportLoopSet& cmd);
ApplyResult apply_one(Project& project, const GenSong& cmd);
ApplyResult apply_one(Project& project, const GenRevise& cmd);
ApplyResult apply_one(Project& project, const GenExtend& cmd);
ApplyResult apply_one(Project& project, const GenLayer& cmd);
ApplyResult apply_one(Project& project, const GenRetake& cmd);
ApplyResult apply_one(Project& project, const GenAutocomplete& cmd);
ApplyResult apply_one(Project& project, const GenCover& cmd);
ApplyResult apply_one(Project& project, const GenSeparate& cmd);
ApplyResult apply_one(Project& project, const GenFinalize& cmd);
ApplyResult apply_one(Project& project, const GenLanded& cmd);
ApplyResult apply_one(Project& project, const TakePromote& cmd);
ApplyResult apply_one(Project& project, const TakeDiscard& cmd);
ApplyResult apply_one(Project& project, const TakePurge& cmd);
ApplyResult apply_one(Project& project, const TakeRestore& cmd);
ApplyResult apply_one(Project& project, const TakeAuditionMix& cmd);
ApplyResult apply_one(Project& project, const ImportAudio& cmd);
ApplyResult apply_one(Project& project, const ImportStems& cmd);
ApplyResult apply_one(Project& project, const ExportRegion& cmd);
// studio.importStemSession is undone by track.remove: declared with the track commands.

}  // namespace velkor::timeline_core
