/*
 * Finds the committed polyphone table in the source tree and reloads it, freeing any table loaded
 * before.
 */
#include "SearchTestSupport.h"

#include "KvnBuildPaths.h"

namespace kvn::test {

std::filesystem::path committedMultiTable() {
    return std::filesystem::path(KVN_SOURCE_DIR) / "resources" / "multipy_unicode.dat";
}

void loadCommittedMultiTable() {
    PinYinFreeMultiTable();
    PinYinLoadMultiTable(committedMultiTable().c_str());
}

}  // namespace kvn::test
