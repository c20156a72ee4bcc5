// orvelan-db: prepares and inspects the department database, which the program itself never
// creates. Commands: create, demo, query, alias, backup, restore, check, report, migrate, audit.
#include "Alias.h"
#include "AuditCommand.h"
#include "BackupCommands.h"
#include "Database.h"
#include "Dataset.h"
#include "DemoData.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "LegacyImport.h"
#include "MigrateCommand.h"
#include "PrivateFiles.h"
#include "ReportCommand.h"
#include "SchemaBuilder.h"
#include "SqlTranslator.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <memory>
#include <cstdio>
#include <sqlite3.h>

using namespace orvelan;

namespace {

// One stdout stream shared by all commands; it is flushed before anything goes to stderr, so a
// command's output appears ahead of an error message.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Prints to stderr and returns 2, the exit code for any argument the tool does not accept.
int usage()
{
    err() << "Использование:\n"
             "  orvelan-db create\n"
             "  orvelan-db demo [--patients N] [--seed S]\n"
             "  orvelan-db query [--param TEXT | --date YYYY-MM-DD]... 'SQL'\n"
             "  orvelan-db import DIR [--replace] [--codepage 866|1251]\n"
             "  orvelan-db alias [PATH]\n"
             "  orvelan-db backup [FILE]\n"
             "  orvelan-db restore FILE\n"
             "  orvelan-db check\n"
             "  orvelan-db report --from ДАТА --to ДАТА [--format xlsx|pdf|csv] -o ФАЙЛ\n"
             "  orvelan-db migrate ОТКУДА КУДА   (файл базы данных или postgresql://…, в обе стороны)\n"
             "  orvelan-db audit [ТАБЛИЦА] [--row КЛЮЧ] [--since ДАТА]   (журнал изменений на сервере)\n";
    err().flush();
    return 2;
}

// Opens the default alias's database with creation allowed; for a file it first makes the private
// folder holding it, while a server URI gets no folder.
std::shared_ptr<Database> openOrCreate()
{
    const QString path = Alias::resolve(Alias::kDefault);
    if (!isServerUri(path))  // a server's database is made by its administrator
        makePrivateFolder(QFileInfo(path).absolutePath());
    return Database::openFile(path, true);
}

// Warnings from table creation go to stderr and do not change the exit code of 0.
int create()
{
    auto db = openOrCreate();
    const QStringList warnings = createAllTables(*db);
    out() << "Создана база данных " << db->path() << "\n";
    for (const QString &w : warnings)
        err() << "Предупреждение: " << w << "\n";
    err().flush();
    return 0;
}

int demo(const QStringList &args)
{
    DemoOptions options;
    // Each argument must be --patients or --seed followed by a number; otherwise ok stays false
    // and usage is shown. For example, "--patients -5" converts fine but fails the negative check,
    // while a negative --seed fails toUInt.
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--patients") && i + 1 < args.size())
            options.patients = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            options.seed = args[++i].toUInt(&ok);
        if (!ok || options.patients < 0)
            return usage();
    }
    auto db = openOrCreate();
    // Tables are created only when the database has none, so demo on an existing database adds
    // rows to what is there.
    if (db->tableNames().isEmpty())
        createAllTables(*db);
    fillDemo(*db, options);
    out() << "База данных " << db->path() << " заполнена: " << options.patients << " пациентов\n";
    return 0;
}

// Null becomes an empty field, a date becomes ISO text, and anything else goes through QVariant's
// toString.
QString text(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return isoDate(v.toDate());
    return v.toString();
}

// While a query runs, Ctrl+C stops it through SQLite (a statement stopped inside a step is rolled
// back; the tool says so and exits 130) rather than killing the process in the middle of a write.
std::atomic<sqlite3 *> g_running{nullptr};
std::atomic<bool> g_interrupted{false};

// Sets the flag the row loop checks and, on a SQLite connection, asks SQLite to stop the running
// statement.
extern "C" void interruptQuery(int)
{
    g_interrupted = true;
    if (sqlite3 *db = g_running.load())  // none on a server: the query ends at its next row
        sqlite3_interrupt(db);
}

// Scoped: installs interruptQuery for SIGINT and g_running, then restores the previous handler, or
// the default one if installing failed with SIG_ERR.
class CtrlCInterrupts {
public:
    explicit CtrlCInterrupts(sqlite3 *db)
    {
        g_running = db;
        m_previous = std::signal(SIGINT, interruptQuery);
    }
    ~CtrlCInterrupts()
    {
        std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous);
        g_running = nullptr;
    }
    CtrlCInterrupts(const CtrlCInterrupts &) = delete;
    CtrlCInterrupts &operator=(const CtrlCInterrupts &) = delete;

private:
    void (*m_previous)(int) = SIG_DFL;
};

// --param adds a text parameter and --date a date parameter, bound in order as ?1, ?2 and so on;
// the first other argument is the SQL, and a second one gives usage.
int query(const QStringList &args)
{
    QVariantList params;
    QString sql;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--param") && i + 1 < args.size()) {
            params << args[++i];
        } else if (args[i] == QLatin1String("--date") && i + 1 < args.size()) {
            const QDate d = parseDate(args[++i]);
            if (!d.isValid())
                throw EngineError(QStringLiteral("«%1» не является датой").arg(args[i]));
            params << d;
        } else if (sql.isEmpty()) {
            sql = args[i];
        } else {
            return usage();
        }
    }
    if (sql.isEmpty())
        return usage();
    auto db = Database::open(Alias::kDefault);
    // The translator is given a callback listing a table's stored field names.
    const TranslatedSql tr = translateSql(sql, [&db](const QString &table) {
        QStringList names;
        for (const FieldDef &f : db->storedFields(table))
            names << f.name;
        return names;
    });
    Statement st(*db, tr.sql);
    // A count mismatch fails before anything runs; for example, two ?N parameters in the SQL with
    // one --param given stops here.
    if (params.size() != st.parameterCount())
        throw EngineError(QStringLiteral("Текст запроса ждёт параметров: %1, задано: %2").arg(st.parameterCount()).arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    // No result columns means a statement such as an UPDATE; in that case the changed row count is
    // printed instead of a table.
    const bool rows = st.columnCount() > 0;
    CtrlCInterrupts ctrlC(db->handle());
    if (rows) {
        QStringList header;
        for (int i = 0; i < st.columnCount(); ++i)
            header << st.columnName(i);
        out() << header.join(QLatin1Char('\t')) << "\n";
        out().flush();  // a long query shows at once what it is computing
    }
    try {
        // A Ctrl+C before the first step finds no running statement to stop: it is checked here.
        while (!g_interrupted && st.step()) {
            QStringList line;
            for (int i = 0; i < st.columnCount(); ++i)
                line << text(st.column(i)).replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out() << line.join(QLatin1Char('\t')) << "\n";
        }
    } catch (const EngineError &) {
        // After Ctrl+C, the error from the stopped step is expected and swallowed; any other error
        // propagates.
        if (!g_interrupted)
            throw;
    }
    if (g_interrupted) {
        out().flush();
        err() << "orvelan-db: запрос прерван (Ctrl+C)\n";
        err().flush();
        // 130 is 128 plus SIGINT's number 2, the usual exit code for a process ended by Ctrl+C.
        return 130;
    }
    if (!rows)
        out() << "Изменено строк: " << db->changes() << "\n";
    return 0;
}

// No argument prints the alias and its path; one argument sets the path first; more than one gives
// usage.
int alias(const QStringList &args)
{
    if (args.size() > 1)
        return usage();
    if (args.size() == 1)
        Alias::setPath(Alias::kDefault, args[0]);
    out() << Alias::kDefault << "\t" << Alias::resolve(Alias::kDefault) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // The report lays out PDF pages with fonts, which takes Qt's GUI part; it needs no display.
    const bool report = argc > 1 && qstrcmp(argv[1], "report") == 0;
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        report ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
        // Copies work on a file only. A server's database is copied and restored by its
        // administrator with the server's own tools, which also keep what a file copy cannot (its
        // roles, rights and settings); the check and the import work on either storage.
        if (QStringList{QStringLiteral("backup"), QStringLiteral("restore")}.contains(command)) {
            const QString target = Alias::resolve(Alias::kDefault);
            if (isServerUri(target))
                throw EngineError(
                    QStringLiteral("Команда %1 работает только с файлом базы данных, а псевдоним %2 указывает на сервер %3.\n"
                                   "Резервные копии базы данных на сервере делает администратор сервера его "
                                   "средствами: pg_dump -Fc -f КОПИЯ.dump БАЗА (копия), pg_restore --clean -d БАЗА "
                                   "КОПИЯ.dump (восстановление).")
                        .arg(command, Alias::kDefault, target));
        }
        int rc = 2;
        // create accepts no arguments; given any, it falls through the chain to usage.
        if (command == QLatin1String("create") && args.isEmpty())
            rc = create();
        else if (command == QLatin1String("demo"))
            rc = demo(args);
        else if (command == QLatin1String("query"))
            rc = query(args);
        else if (command == QLatin1String("import"))
            rc = legacy::runImportCommand(args);
        else if (command == QLatin1String("alias"))
            rc = alias(args);
        else if (command == QLatin1String("backup"))
            rc = backupCommand(args, out());
        else if (command == QLatin1String("restore"))
            rc = restoreCommand(args, out());
        else if (command == QLatin1String("check"))
            rc = checkCommand(args, out());
        else if (command == QLatin1String("report"))
            rc = reportCommand(args, out());
        else if (command == QLatin1String("migrate"))
            rc = migrateCommand(args, out());
        else if (command == QLatin1String("audit"))
            rc = auditCommand(args, out());
        else
            return usage();
        out().flush();
        return rc;
    } catch (const EngineError &e) {
        out().flush();
        err() << "orvelan-db: " << e.message() << "\n";
        err().flush();
        return 1;
    }
}
