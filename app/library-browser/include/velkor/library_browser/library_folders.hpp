#pragma once
// The folder rule of the artist and album operations: a name addresses the
// folder `parent/name` only when that path, cleaned of "." and "..", lies
// strictly inside `parent` ("", ".", ".." and "../x" address none; "a/b"
// names nested folders). And the removal of a folder that spares some files.

#include <QString>

#include <functional>
#include <optional>

#include "velkor/library/library_files.hpp"

namespace velkor::library_browser {

// The library's own rule, which its store applies to the same names.
using library::childFolder;
using library::sameName;

// Removes `folder` with all it holds, except each file `keep` answers true
// for (by its cleaned absolute path) and the folders that lead to one.
void removeFolderExcept(const QString& folder, const std::function<bool(const QString&)>& keep);

}  // namespace velkor::library_browser
