#pragma once

#include "Dataset.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A test of what only a database file has (its path, its journal, SQLite's own locks) is
// skipped on the server storage, with the reason in the test's output.
#define ORVELAN_FILE_ONLY(why)                                                                  \
    do {                                                                                        \
        if (orvelan::TestDatabase::onServer())                                                  \
            QSKIP("only a database file has this: " why);                                       \
    } while (false)

// A test of what only a server has (its notifications, its change record, its roles) is skipped
// on a file, with the reason in the test's output.
#define ORVELAN_SERVER_ONLY(why)                                                                \
    do {                                                                                        \
        if (!orvelan::TestDatabase::onServer())                                                 \
            QSKIP("only a server has this: " why);                                              \
    } while (false)

namespace orvelan {
class Database;

// A private department database for one test: the alias settings and the data folder point
// into a temporary directory, and every table is created empty (with its fixed rows).
// With ORVELAN_TEST_SERVER naming a PostgreSQL server (its URI, logged in as a user who may create
// databases), the alias names a database of the test's own on that server instead, made fresh
// and dropped at the end: the same test then runs on the server storage.
class TestDatabase {
public:
    explicit TestDatabase(bool createTables = true);
    ~TestDatabase();
    // The server URI the tests run on, or empty for SQLite files.
    static QString testServer();
    static bool onServer() { return !testServer().isEmpty(); }
    // The alias's value: the database file, or the URI of the test's database on the server.
    QString path() const;
    Database &db();
    // Lets go of the test's own connection, and with it the database's use lock.
    void close();
    // Runs SQL directly on the file, as another tool would.
    void exec(const QString &sql);
    // The first column of the first row of a query, as text ("" for null).
    QString scalar(const QString &sql);
    // Every row of a query, columns joined by '|', rows by '\n'.
    QString rows(const QString &sql);
    // The same, read through a connection of its own: what the file holds for any reader.
    QString onDisk(const QString &sql);
    // Runs SQL on a connection of its own, as another program would (on a file: plain SQLite with
    // the program's collation); false when the database refuses it.
    bool execElsewhere(const QString &sql);

    // SQL of the storage the test runs on, for what the two say differently:
    // a trigger `name` (`when` such as "BEFORE INSERT") on a table running one statement per row,
    // written with new.FIELD as both storages read it;
    void addTrigger(const QString &name, const QString &when, const QString &table, const QString &statement);
    // a trigger refusing the event with `message`, when given only where `condition` (on new.FIELD) holds;
    void addRefusal(const QString &name, const QString &when, const QString &table, const QString &message,
                    const QString &condition = {});
    // drops a trigger made by addTrigger or addRefusal;
    void dropTrigger(const QString &name, const QString &table);
    // an ORDER BY term in the engine's Russian order;
    QString russianOrder(const QString &expr, bool descending = false);
    // the kind a value is stored as, in SQLite's words: null, integer, real, text.
    QString storedKindSql(const QString &expr) const;
    // a value written as SQLite's quote() writes it: NULL, a number bare (a real with its point,
    // 15 digits), anything else in single quotes; so a test tells 77 from '77' on either storage.
    QString quotedSql(const QString &expr) const;
    // A text as the storage keeps it: a file keeps its trailing blanks (and ignores them when
    // comparing), a server drops them.
    static QString storedText(const QString &text);

private:
    QTemporaryDir m_dir;
    QString m_serverDatabase;  // name of the test's database on the server
    QString m_serverUri;       // the URI naming it
    std::shared_ptr<Database> m_db;
};

// Moves a dataset to the first row of its view whose full name (FIO) is `fio`; the test fails
// when there is none.
inline void standOnPatient(Dataset &d, const QString &fio)
{
    for (int r = 0; r < d.viewCount(); ++r)
        if (d.rowValue(r, d.fieldIndex(QStringLiteral("FIO"))).toString() == fio) {
            d.moveTo(r);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row ") + fio));
}

}  // namespace orvelan
