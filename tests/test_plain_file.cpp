// The database file stays plain SQLite and its owner's: every file the tool makes (create, demo,
// import, backup, restore) is checked and written by stock SQLite with nothing of the program's
// registered, and is created owner-only whatever the umask; a file from before the current
// stored form is upgraded once, a newer one refused.
#include "ToolProcess.h"
#include "Alias.h"
#include "Database.h"
#include "DatabaseUseLock.h"
#include "Dataset.h"
#include "EngineError.h"
#include "LegacyFixture.h"
#include "RussianCollation.h"
#include "Schema.h"
#include "SchemaVersion.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace orvelan;
using fixture::OldKind;
using fixture::OldTableWriter;

namespace {

using Run = ToolRun;

// The tool run as a user runs it, with its own alias settings and data folder.
class Tool : public ToolProcess {
public:
    Tool() : ToolProcess(QStringLiteral(ORVELAN_DB_TOOL)) {}
    QStringList backupFiles() const
    {
        QStringList out;
        for (const QFileInfo &f : QDir(backups()).entryInfoList(QDir::Files, QDir::Name))
            out << f.absoluteFilePath();
        return out;
    }
};

// A plain SQLite connection: no function, no collation of the program's.
class Plain {
public:
    explicit Plain(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK;
        sqlite3_busy_timeout(db, 5000);
    }
    ~Plain() { sqlite3_close_v2(db); }
    Plain(const Plain &) = delete;
    Plain &operator=(const Plain &) = delete;
    // "" when the statement ran, else SQLite's message.
    QString exec(const QString &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
            return {};
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        return message.isEmpty() ? QStringLiteral("error") : message;
    }
    // Rows joined by '\n', columns by '|'; an error as "SQL error: …".
    QString rows(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("SQL error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        QStringList lines;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            lines << cols.join('|');
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return QStringLiteral("SQL error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        return lines.join('\n');
    }
    sqlite3 *db = nullptr;
    bool ok = false;
};

QString literal(const FieldDef &f, int variant)
{
    switch (f.kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer: return QString::number(7 + variant);
    case FieldKind::Number: return QString::number(1.5 + variant);
    case FieldKind::Date: return variant ? QStringLiteral("'2024-02-29'") : QStringLiteral("'2023-01-31'");
    case FieldKind::Text:
    case FieldKind::Memo: return variant ? QStringLiteral("'Ёжиков яд'") : QStringLiteral("'Ацетон'");
    }
    return QStringLiteral("NULL");
}

// What stock SQLite makes of a file: the integrity check, then in every table of the department
// an insert and an update of every field, and the check again. "" when all went through.
QString plainProblems(const QString &path)
{
    Plain p(path);
    if (!p.ok)
        return QStringLiteral("cannot open ") + path;
    QStringList problems;
    if (const QString check = p.rows("PRAGMA integrity_check"); check != "ok")
        problems << "integrity_check: " + check;
    for (const TableDef &t : allTables()) {
        QStringList names, values, sets;
        for (const FieldDef &f : t.fields) {
            if (f.kind == FieldKind::AutoInc)
                continue;
            names << quoteIdent(f.name);
            values << literal(f, 0);
            sets << quoteIdent(f.name) + " = " + literal(f, 1);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoteIdent(t.sqlName()), names.join(", "), values.join(", "));
        if (const QString e = p.exec(insert); !e.isEmpty()) {
            problems << t.sqlName() + " insert: " + e;
            continue;
        }
        const qint64 row = sqlite3_last_insert_rowid(p.db);
        const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = %3").arg(quoteIdent(t.sqlName()), sets.join(", ")).arg(row);
        if (const QString e = p.exec(update); !e.isEmpty())
            problems << t.sqlName() + " update: " + e;
        else if (sqlite3_changes(p.db) != 1)
            problems << t.sqlName() + " update changed no row";
    }
    if (const QString check = p.rows("PRAGMA integrity_check"); check != "ok")
        problems << "integrity_check after writing: " + check;
    return problems.join('\n');
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString octal(int mode) { return mode < 0 ? QStringLiteral("missing") : QString::number(mode, 8); }

// The department's database as files made before the schema version: the forms' index declared
// in the program's collation (registered here only to build it), write-ahead log on, version 0.
void writeOldFile(const QString &path, const QStringList &forms)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Plain p(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    registerRussianCollation(p.db);
    QStringList script{"PRAGMA journal_mode=WAL", "BEGIN"};
    for (const TableDef &t : allTables())
        script << createStatements(t);
    script << "DROP INDEX \"OTR2.ot\"" << "CREATE INDEX \"OTR2.ot\" ON \"OTR2\" (\"ID\", \"OTR\" COLLATE RU)";
    for (const QString &form : forms)
        script << QStringLiteral("INSERT INTO OTR2 (OTR, KOL) VALUES ('%1', 0)").arg(form);
    script << "COMMIT";
    for (const QString &sql : script) {
        const QString error = p.exec(sql);
        QVERIFY2(error.isEmpty(), qPrintable(sql + ": " + error));
    }
}

// Every stored object with its SQL, the file's content as SQLite keeps it.
QString schemaOf(const QString &path, const QString &except = QString())
{
    Plain p(path, SQLITE_OPEN_READONLY);
    return p.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name <> '%1' ORDER BY name").arg(except));
}

QString otIndexSql(const QString &path)
{
    return Plain(path, SQLITE_OPEN_READONLY).rows("SELECT sql FROM sqlite_master WHERE name = 'OTR2.ot'");
}

int versionOf(const QString &path) { return Plain(path, SQLITE_OPEN_READONLY).rows("PRAGMA user_version").toInt(); }

const QStringList kForms{"Угарный газ", "Ёрш", "алкоголь", "Zinc", "Ацетон", "Яды грибов", "ежевика", "Едкие вещества"};

}  // namespace

class TestPlainFile : public QObject {
    Q_OBJECT
private slots:
    void filesOfEveryCommandArePlainAndPrivate();
    void oldFileIsUpgradedOnceAndNothingElseChanges();
    void oldFileIsLeftAloneWhenItCannotBeWritten();
    void newerFileIsRefusedUnchanged();
    void checkNamesFilesOtherUsersCanRead();
    void aGroupSharedOnPurposeKeepsItsAccess();
};

void TestPlainFile::filesOfEveryCommandArePlainAndPrivate()
{
    const mode_t previous = ::umask(022);
    Tool created, demo, imported;
    QCOMPARE(created({"create"}).code, 0);
    // The created file itself, before a restore replaces it below.
    QCOMPARE(octal(modeOf(created.database())), octal(0600));
    const QString createdProblems = plainProblems(created.database());
    QVERIFY2(createdProblems.isEmpty(), qPrintable(createdProblems));
    QCOMPARE(demo({"demo", "--patients", "300"}).code, 0);
    const Run backup = demo({"backup"});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    QCOMPARE(demo.backupFiles().size(), 1);
    // The import, from an old forms table.
    QDir().mkpath(imported.dir.path() + "/old");
    {
        OldTableWriter w(imported.dir.path() + "/old/OTR2.DB", {{"ID", OldKind::AutoInc}, {"OTR", OldKind::Alpha, 100}, {"KOL", OldKind::Short}});
        w.add({1, QString::fromUtf8("Угарный газ"), 3});
        w.add({2, QString::fromUtf8("Ёрш"), 0});
    }
    const Run import = imported({"import", imported.dir.path() + "/old"});
    QVERIFY2(import.code == 0, qPrintable(import.err + import.out));
    // A restore over the created database keeps that one in its backup folder.
    const Run restore = created({"restore", demo.backupFiles().first()});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    QCOMPARE(created.backupFiles().size(), 1);
    const QString restored = created.database(), keptBeforeRestore = created.backupFiles().first();

    // While the program has a database open: its log, shared memory and use lock.
    {
        auto db = Database::openFile(demo.database());
        db->exec("INSERT INTO OTR2 (OTR) VALUES ('x')");
        const auto lock = DatabaseUseLock::tryLock(demo.database(), DatabaseUseLock::Shared);
        QVERIFY(lock);
        for (const QString &companion : {demo.database() + "-wal", demo.database() + "-shm", DatabaseUseLock::lockFile(demo.database())})
            QVERIFY2(modeOf(companion) == 0600, qPrintable(companion + ": " + octal(modeOf(companion))));
    }
    Database::closeAll();
    ::umask(previous);

    const QStringList folders{created.dir.path() + "/data", created.dataFolder(), created.backups(), demo.dataFolder(),
                              demo.backups(), imported.dataFolder()};
    for (const QString &folder : folders)
        QVERIFY2(modeOf(folder) == 0700, qPrintable(folder + ": " + octal(modeOf(folder))));
    const QStringList files{restored, keptBeforeRestore, demo.database(), demo.backupFiles().first(), imported.database()};
    for (const QString &file : files)
        QVERIFY2(modeOf(file) == 0600, qPrintable(file + ": " + octal(modeOf(file))));

    for (const QString &file : files) {
        QCOMPARE(versionOf(file), kSchemaVersion);
        const QString problems = plainProblems(file);
        QVERIFY2(problems.isEmpty(), qPrintable(file + ":\n" + problems));
    }
}

void TestPlainFile::oldFileIsUpgradedOnceAndNothingElseChanges()
{
    ORVELAN_FILE_ONLY("a file of an older stored form");
    TestDatabase t(false);
    writeOldFile(t.path(), kForms);
    QVERIFY(otIndexSql(t.path()).contains("COLLATE RU"));
    // The fault an old file has: stock SQLite can neither check it nor write the forms.
    QVERIFY(Plain(t.path()).rows("PRAGMA integrity_check").contains("no such collation sequence: RU"));
    QVERIFY(Plain(t.path()).exec("INSERT INTO OTR2 (OTR) VALUES ('Яд')").contains("RU"));
    const QString othersBefore = schemaOf(t.path(), "OTR2.ot");
    const QString formsBefore = Plain(t.path()).rows("SELECT * FROM OTR2 ORDER BY ID");

    std::shared_ptr<Database> db = Database::openFile(t.path());
    QCOMPARE(versionOf(t.path()), kSchemaVersion);
    QCOMPARE(otIndexSql(t.path()), QStringLiteral("CREATE INDEX \"OTR2.ot\" ON \"OTR2\" (\"ID\", \"OTR\")"));
    QCOMPARE(schemaOf(t.path(), "OTR2.ot"), othersBefore);
    QCOMPARE(Plain(t.path()).rows("SELECT * FROM OTR2 ORDER BY ID"), formsBefore);
    QCOMPARE(db->indexFields("OTR2.ot"), QStringList({"ID", "OTR"}));

    // The forms are shown in Russian order: sorted by the name, and by the index, which leads with the key.
    Dataset byName;
    byName.setTableName("OTR2.db");
    byName.setSortField("OTR");
    byName.open();
    QStringList shown;
    for (int i = 0; i < byName.recordCount(); ++i)
        shown << byName.rowValue(i, byName.fieldIndex("OTR")).toString();
    QCOMPARE(shown, QStringList({"Zinc", "алкоголь", "Ацетон", "Едкие вещества", "ежевика", "Ёрш", "Угарный газ", "Яды грибов"}));
    Dataset byIndex;
    byIndex.setTableName("OTR2.db");
    byIndex.setIndexName("ot");
    byIndex.open();
    QCOMPARE(byIndex.recordCount(), int(kForms.size()));
    QCOMPARE(byIndex.rowValue(0, byIndex.fieldIndex("OTR")).toString(), kForms.first());

    // Once: opened again, the file is not rebuilt.
    const QString schemaVersion = Plain(t.path()).rows("PRAGMA schema_version");
    byName.close();
    byIndex.close();
    db.reset();
    Database::closeAll();
    Database::openFile(t.path());
    QCOMPARE(Plain(t.path()).rows("PRAGMA schema_version"), schemaVersion);
    Database::closeAll();
    const QString problems = plainProblems(t.path());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestPlainFile::oldFileIsLeftAloneWhenItCannotBeWritten()
{
    ORVELAN_FILE_ONLY("a file of an older stored form");
    TestDatabase t(false);
    writeOldFile(t.path(), kForms);
    // A connection that may only read leaves it as it is.
    {
        Plain reader(t.path(), SQLITE_OPEN_READONLY);
        registerRussianCollation(reader.db);
        QVERIFY(upgradeSchema(reader.db) == SchemaUpgrade::LeftAsIs);
    }
    QVERIFY(otIndexSql(t.path()).contains("COLLATE RU"));
    // Another program (as the program was before) is writing: the file is left as it is and
    // still works, and is upgraded at the next opening.
    {
        Plain other(t.path());
        registerRussianCollation(other.db);
        QCOMPARE(other.exec("BEGIN IMMEDIATE; INSERT INTO OTR2 (OTR) VALUES ('Белена')"), QString());
        auto db = Database::openFile(t.path());
        QCOMPARE(versionOf(t.path()), 0);
        QVERIFY(otIndexSql(t.path()).contains("COLLATE RU"));
        QCOMPARE(other.exec("COMMIT"), QString());
        Dataset forms;
        forms.setTableName("OTR2.db");
        forms.setSortField("OTR");
        forms.open();
        QCOMPARE(forms.recordCount(), int(kForms.size()) + 1);
        QCOMPARE(forms.rowValue(2, forms.fieldIndex("OTR")).toString(), QStringLiteral("Ацетон"));
        QCOMPARE(forms.rowValue(3, forms.fieldIndex("OTR")).toString(), QStringLiteral("Белена"));
        forms.insert();
        forms.setValue("OTR", QStringLiteral("Мышьяк"));
        forms.post();
        QCOMPARE(forms.recordCount(), int(kForms.size()) + 2);
    }
    Database::closeAll();
    QCOMPARE(versionOf(t.path()), 0);
    Database::openFile(t.path());
    QCOMPARE(versionOf(t.path()), kSchemaVersion);
    Database::closeAll();
    const QString problems = plainProblems(t.path());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestPlainFile::newerFileIsRefusedUnchanged()
{
    ORVELAN_FILE_ONLY("a file of a newer stored form");
    TestDatabase t(false);
    writeOldFile(t.path(), kForms);
    QCOMPARE(Plain(t.path()).exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1)), QString());
    auto digest = [&] {
        QFile f(t.path());
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = digest();
    QString message;
    try {
        Database::openFile(t.path());
    } catch (const EngineError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(QString::fromUtf8("создан более новой версией программы")), qPrintable(message));
    QVERIFY2(message.contains(t.path()), qPrintable(message));
    QCOMPARE(digest(), before);
    QCOMPARE(versionOf(t.path()), kSchemaVersion + 1);
    QVERIFY(otIndexSql(t.path()).contains("COLLATE RU"));
}

void TestPlainFile::checkNamesFilesOtherUsersCanRead()
{
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "20"}).code, 0);
    QCOMPARE(tool({"backup"}).code, 0);
    QCOMPARE(tool({"check"}).code, 0);
    // Made readable before (an old umask), or shared with a group on purpose.
    const QString backup = tool.backupFiles().first();
    QVERIFY(QFile::setPermissions(tool.database(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                               QFile::ReadOther));
    const Run check = tool({"check"});
    QCOMPARE(check.code, 1);
    QVERIFY2(check.out.contains(QString::fromUtf8("доступен другим пользователям")), qPrintable(check.out));
    QVERIFY2(check.out.contains(QStringLiteral("chmod 600 '%1'").arg(tool.database())), qPrintable(check.out));
    QVERIFY2(check.out.contains(QStringLiteral("chmod 660 '%1'").arg(backup)), qPrintable(check.out));
    QCOMPARE(modeOf(tool.database()), 0644);  // reported, not changed
    // A group share without the others is no problem.
    QVERIFY(QFile::setPermissions(tool.database(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    QVERIFY(QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(tool({"check"}).code, 0);
}

// A database shared with a group (group-writable file, setgid folder): what is made beside it keeps
// the group's access, and others get nothing even under a permissive umask.
void TestPlainFile::aGroupSharedOnPurposeKeepsItsAccess()
{
    const mode_t previous = ::umask(0);
    Tool tool;
    QCOMPARE(tool({"demo", "--patients", "20"}).code, 0);
    QCOMPARE(modeOf(tool.database()), 0600);
    QCOMPARE(::chmod(QFile::encodeName(tool.database()).constData(), 0660), 0);
    QCOMPARE(::chmod(QFile::encodeName(tool.dataFolder()).constData(), 02770), 0);
    const Run backup = tool({"backup"});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    QCOMPARE(octal(modeOf(tool.backups())), octal(02770));
    QCOMPARE(octal(modeOf(tool.backupFiles().first())), octal(0660));
    const QString backupFile = tool.backupFiles().first();
    const Run restore = tool({"restore", backupFile});
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    QCOMPARE(octal(modeOf(tool.database())), octal(0660));
    QCOMPARE(octal(modeOf(DatabaseUseLock::lockFile(tool.database()))), octal(0660));
    for (const QString &kept : tool.backupFiles())
        QCOMPARE(octal(modeOf(kept)), octal(0660));
    QCOMPARE(tool({"check"}).code, 0);
    ::umask(previous);
}

QTEST_GUILESS_MAIN(TestPlainFile)
#include "test_plain_file.moc"
