#pragma once
// Something that can split a song into stems: the back-end bridge, or a
// test's own separator.

#include <QFuture>

#include <expected>
#include <map>
#include <string>

namespace velkor::backend {

// The reason a separation failed, as the separator put it.
struct StemSeparationError {
    std::string description;
    bool operator==(const StemSeparationError&) const = default;
};

// Stem name -> path of the written file.
using StemExportResult = std::expected<std::map<std::string, std::string>, StemSeparationError>;

class StemSeparating {
  public:
    virtual ~StemSeparating() = default;
    // Writes the stems of `filePath` into `outputDir`; main thread.
    virtual QFuture<StemExportResult> exportStems(const std::string& filePath,
                                                  const std::string& outputDir) = 0;
};

}  // namespace velkor::backend
