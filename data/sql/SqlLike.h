#pragma once

#include <string_view>

struct sqlite3;

namespace orvelan {

// Replaces SQLite's LIKE on a connection with one that folds letter case for Cyrillic as
// well as Latin and takes Ё for Е. "%" and "_" keep their meaning ("_" is one character);
// trailing blanks of the text do not count. It works on UTF-8 bytes, no QString per row.
void installCaseFoldingLike(sqlite3 *db);

// LIKE on two UTF-8 strings. The cost is bounded by (pattern length + 1) × (text length + 1)
// characters, so a typed search text can never make it backtrack exponentially; when steps
// is given, the number of steps taken is added to it.
bool likeMatch(std::string_view pattern, std::string_view text, unsigned escape = 0, long long *steps = nullptr);

}  // namespace orvelan
