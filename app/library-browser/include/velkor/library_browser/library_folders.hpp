#pragma once
// The folder rule of the artist and album operations: a name addresses the
// folder `parent/name` only when that path, cleaned of "." and "..", lies
// strictly inside `parent` ("", ".", ".." and "../x" address none; "a/b"
// names nested folders). And the removal of a folder that spares some files.

#include <QString>

#include <functional>
#include <optional>

namespace velkor::library_browser {

std::optional<QString> childFolder(const QString& parent, const QString& name);

// Removes `folder` with all it holds, except each file `keep` answers true
// for (by its cleaned absolute path) and the folders that lead to one.
void removeFolderExcept(const QString& folder, const std::function<bool(const QString&)>& keep);

// Whole-string equality under canonical equivalence (NFC forms compared).
bool sameName(const QString& a, const QString& b);

}  // namespace velkor::library_browser
