#pragma once
// The installed application's resource folder: "share/velkor" beside the
// binary's folder, when it exists (none without an application object).

#include <QString>

#include <optional>

namespace velkor::foundation {

std::optional<QString> installedResourceFolder();

}  // namespace velkor::foundation
