#pragma once
// Empties the Documents folder while the app runs (the page's "clearUserInfo",
// logout): the message store is closed first, then every entry of Documents is
// moved at once into a new folder under tmp/ that a background job deletes.
// What is written into Documents afterwards is never touched.

#include <filesystem>
#include <optional>

namespace kvn {

class DocumentsCleanup {
public:
    // Returns the folder the entries went into (deleted in the background);
    // none when nothing could be moved.
    static std::optional<std::filesystem::path> run();
};

}  // namespace kvn
