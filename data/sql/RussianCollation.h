#pragma once

struct sqlite3;

namespace orvelan {

// Russian alphabetical order of UTF-8 text, the order every sort of the program uses:
// blanks and punctuation, then digits, then Latin letters, then Cyrillic letters in the order of
// the Russian alphabet, letter case not counting and Ё/ё standing with Е/е. Texts equal in that
// order are told apart by the letters themselves (Е before Ё, capital before small), so two
// different texts never compare equal. Negative, zero or positive, like memcmp.
int russianCompare(const char *a, int aBytes, const char *b, int bBytes);

// Registers the order as the collation "RU" on a connection. Queries sort with it when they read;
// nothing stored names it (files made before the schema version 1 did, in the forms' index, until
// the program upgrades them), so a plain SQLite connection can check and write the file without it.
void registerRussianCollation(sqlite3 *db);

}  // namespace orvelan
