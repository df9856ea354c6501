#pragma once
// The files of an SQLite store in the app home.

#include <filesystem>
#include <string>

namespace fnd {

// Moves a database that cannot be used aside (as AppPaths::moveAside does), with the
// journal files SQLite keeps beside it, so that a stale journal is never played into
// the fresh store started in its place; logs it under `owner`. False when the database
// itself could not be moved.
bool moveAsideDatabase(const std::filesystem::path& path, const std::string& owner);

}  // namespace fnd
