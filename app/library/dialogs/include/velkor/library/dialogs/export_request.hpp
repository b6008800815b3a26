#pragma once
// What the library export dialog hands to the library browser: the tracks,
// the format, the bitrate for M4A and the destination folder.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "velkor/library/track.hpp"

namespace velkor::library::dialogs {

namespace exporting {
Q_NAMESPACE
// The formats in the picker's order.
enum class ExportFormat { wav, flac, m4a };
Q_ENUM_NS(ExportFormat)

// "WAV", "FLAC", "M4A": stored, exchanged and shown.
constexpr std::string_view rawValue(ExportFormat f) {
    switch (f) {
        case ExportFormat::wav:
            return "WAV";
        case ExportFormat::flac:
            return "FLAC";
        case ExportFormat::m4a:
            return "M4A";
    }
    return "WAV";
}

constexpr std::array<ExportFormat, 3> allCases() {
    return {ExportFormat::wav, ExportFormat::flac, ExportFormat::m4a};
}

// Exact and case-sensitive; anything else is no format.
constexpr std::optional<ExportFormat> fromRawValue(std::string_view raw) {
    for (ExportFormat f : allCases())
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}
}  // namespace exporting
using exporting::ExportFormat;

struct ExportRequest {
    Q_GADGET
    Q_PROPERTY(velkor::library::dialogs::exporting::ExportFormat format MEMBER format FINAL)
    Q_PROPERTY(int trackCount READ trackCount FINAL)
    // The bitrate as a number, or null without one.
    Q_PROPERTY(QVariant bitrateKbps READ bitrateValue FINAL)
    // The folder as a path, or null without one.
    Q_PROPERTY(QVariant destination READ destinationValue FINAL)

  public:
    std::vector<Track> tracks;
    ExportFormat format = ExportFormat::wav;
    // Only for M4A.
    std::optional<int> bitrateKbps;
    // A local folder path.
    std::optional<QString> destination;

    int trackCount() const { return int(tracks.size()); }
    QVariant bitrateValue() const { return bitrateKbps ? QVariant(*bitrateKbps) : QVariant(); }
    QVariant destinationValue() const { return destination ? QVariant(*destination) : QVariant(); }
    bool operator==(const ExportRequest&) const = default;
};

}  // namespace velkor::library::dialogs

Q_DECLARE_METATYPE(velkor::library::dialogs::ExportRequest)
