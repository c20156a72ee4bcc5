#pragma once

struct sqlite3;

namespace orvelan {

// Throws EngineError when the file a connection has open is no longer under its name (moved,
// deleted, or replaced by another file): a write would go into a file nobody will open again
// and be lost while reported done. One stat of the file; the engine calls it before each
// statement that writes.
void requireFileInPlace(sqlite3 *db);

}  // namespace orvelan
