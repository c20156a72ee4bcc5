#pragma once

#include <QString>

namespace orvelan {

// Where an alias keeps its tables: a SQLite file, or a PostgreSQL server named by a URI.
enum class Storage { File, Server };

// A value of an alias naming a server (`postgresql://…` or `postgres://…`) rather than a file.
bool isServerUri(const QString &aliasValue);

// What the engine's SQL texts need said differently on each storage. The engine writes SQLite's
// dialect; the server's statements are rewritten here, so the texts above stay one.
struct SqlDialect {
    Storage storage = Storage::File;

    bool onServer() const { return storage == Storage::Server; }
    // The column holding a row's stable key: SQLite's rowid, and on the server a column of that
    // name filled from an identity (never ctid, which moves on every update).
    static QString rowKey() { return QStringLiteral("rowid"); }
    // Appended to an INSERT so the server hands the new row's key back.
    QString returningKey() const { return onServer() ? QStringLiteral(" RETURNING rowid") : QString(); }
    // The case-folding LIKE with Ё taken for Е: SQLite's own LIKE is replaced on every
    // connection; the server compares the folded forms (what its expression indexes hold).
    QString like(const QString &text, const QString &pattern) const;
    // A text field holding a whole number, made comparable with a number field: SQLite converts
    // it by the column's affinity; the server compares only values of one type.
    QString textAsNumber(const QString &text) const;
    // An ORDER BY term of text in the engine's Russian order (RussianCollation): on a file its
    // collation RU; on the server ICU's order at the first level (letters only) and then, for
    // names equal there, the letters where they first differ in code order with Ё after е, which
    // is the engine's tie rule (ICU would weigh every Ё before any letter case).
    QString russianOrder(const QString &expr, bool descending) const;
    // Where nulls go in an ORDER BY term: SQLite puts them first going up and last going down;
    // the server, by default, the other way round.
    QString nulls(bool descending) const
    {
        return onServer() ? (descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST")) : QString();
    }
};

// Name of the server's function folding a text for LIKE and its index: letter case, Ё as Е,
// trailing blanks dropped.
inline constexpr const char *kServerFold = "orvelan_fold";

// A statement in SQLite's dialect as the server takes it, outside literals and comments:
//  - numbered parameters (?1) become the server's ($1); a bare ? takes the next number, as in
//    SQLite; *highest gets the highest number met;
//  - names of the department's tables and fields, which SQLite matches in any letter case, are
//    quoted in the case they are stored in (the server folds unquoted names to small letters).
QString serverSql(const QString &sql, int *highest = nullptr);

}  // namespace orvelan
