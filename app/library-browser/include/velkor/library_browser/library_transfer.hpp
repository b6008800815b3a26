#pragma once
// The plain pieces of the Library tab's import and export: the copy of one
// chosen or dropped file into the audio folder, the drop's shared count,
// what a back-end listen fills into a record, and the names, tags and
// failures of an export. No Quick, no GUI thread needed (the copy and the
// counter run on a drop's worker too).

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/library/dialogs/export_request.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library_browser {

// The count the copies of one drop share, read once they have all ended.
class SendableCounter {
  public:
    void increment() {
        std::lock_guard guard(lock);
        ++_value;
    }
    std::int64_t value() const {
        std::lock_guard guard(lock);
        return _value;
    }

  private:
    mutable std::mutex lock;
    std::int64_t _value = 0;
};

// Copies `source` into the top of `audioFolder` under its own file name,
// unless a file of that name is there already (then the one there stays).
// True when the file counts as imported: copied, or its name taken. A failed
// copy writes "[ERROR] Failed to copy '<name>' to the library: <reason>" and
// is not counted. Never overwrites; safe on any thread.
bool copyIntoAudioFolder(const QString& source, const QString& audioFolder);
// The same into the library's audio folder, read when the copy starts, with
// a library move held off meanwhile.
bool copyIntoAudioFolder(const QString& source, const library::FileStore& files);

// Fills what `track` lacks from a back-end listen: tempo, key, caption and
// lyrics when empty, the "language" entry when the track has no genre, the
// "time_signature" entry always. True when anything was set.
bool fillFromUnderstanding(library::Track& track,
                           const backend::BackendViewModel::MusicUnderstanding& heard);

// An export's own failures, of the domain "VelkorExport".
struct ExportError {
    static constexpr const char* domain = "VelkorExport";
    // 1: the source file is missing; 2: no file at the returned path.
    int code = 0;
    QString description;

    static ExportError sourceMissing(const library::Track& track);
    static ExportError outputMissing(const QString& path);
};

// "wav", "flac" or "m4a": the extension and the back end's "format".
QString exportFormatValue(library::dialogs::ExportFormat format);
// The title with every "/" as "-", then "." and the extension.
QString exportFileName(const library::Track& track, library::dialogs::ExportFormat format);
// "<kbps>k", or none without a bitrate.
std::optional<std::string> exportBitrate(const std::optional<int>& kbps);
// "title" always; "artist", "album", "genre" and "isrc" when the track has
// them; "bpm" as a whole number (fraction dropped, held within 64 bits) when
// the track has a finite one.
std::map<std::string, std::string> exportMetadata(const library::Track& track);

}  // namespace velkor::library_browser
