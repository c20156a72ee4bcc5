/*
 * Moves the rows of old Paradox table files found in a folder into the matching tables of the
 * program's SQLite database. importFolder maps each file in the folder to a table definition and
 * checks that the database is either empty or has all its tables, with no rows unless replacing is
 * allowed. Then, inside one transaction, it creates the tables if the database is fresh and clears
 * and fills each found table through a TableImporter. A TableImporter matches old fields to ours
 * by name and by which conversions keep their meaning, prepares one INSERT, binds and converts
 * every record field by field, and counts blanks, cut texts, unreadable values and skipped rows
 * into the TableImport it returns. Afterwards it raises the table's AUTOINCREMENT counter.
 */
#include "LegacyImport.h"

#include "CodePages.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "ParadoxTable.h"
#include "Schema.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace orvelan::legacy {

namespace {

// How one old field's bytes become the value of our field.
enum class Source { Alpha, Integer, Float, Date, Memo };

// One per transferred field, built by plan; its position in m_columns fixes its SQL parameter
// number.
struct Column {
    const ParadoxField *from = nullptr;
    const FieldDef *to = nullptr;
    Source source = Source::Alpha;
    // parameter is the ?N placeholder number used by insertSql and by every bind call for this
    // column.
    int parameter = 0;      // 1-based, as SQLite counts
    qint64 unreadable = 0;  // values that could not be taken as the field's kind
    std::string text;       // bound text lives here until the row is stepped
};

// Maps an old field type onto how its bytes are read; any type not listed returns false, and plan
// skips that field with a note.
bool transferable(ParadoxType type, Source &source)
{
    switch (type) {
    case ParadoxType::Alpha: source = Source::Alpha; return true;
    case ParadoxType::Short:
    case ParadoxType::Long:
    case ParadoxType::AutoInc: source = Source::Integer; return true;
    case ParadoxType::Number:
    case ParadoxType::Money: source = Source::Float; return true;
    case ParadoxType::Date: source = Source::Date; return true;
    case ParadoxType::Memo:
    case ParadoxType::FormattedMemo: source = Source::Memo; return true;
    default: return false;
    }
}

// Under these rules a memo goes only into Memo or Text, a date only into Date, and a number may go
// into Text.
bool fits(Source source, FieldKind kind)
{
    // Dates come only from dates; text and numbers convert where no meaning is lost.
    if (kind == FieldKind::Date || source == Source::Date)
        return kind == FieldKind::Date && source == Source::Date;
    if (source == Source::Memo)
        return kind == FieldKind::Memo || kind == FieldKind::Text;
    return true;
}

// Wraps a name in guillemets for notes.
QString quoted(const QString &s) { return QStringLiteral("«%1»").arg(s); }

// Imports one old table file into one table of ours; it is constructed, then run once, and the
// caller keeps the database and progress alive meanwhile.
class TableImporter {
public:
    TableImporter(Database &db, const TableDef &def, const QString &path, const ImportOptions &options,
                  const ImportProgress &progress)
        : m_db(db), m_def(def), m_table(path), m_progress(progress)
    {
        m_result.table = def.fileName;
        m_result.file = QFileInfo(path).fileName();
        m_result.headerRows = m_table.headerRecords();
        const int header = m_table.codePage();
        // A code page given in the options (nonzero) overrides the header; an unsupported choice
        // falls back to 1251, so a header of 437 with no --codepage reads as 1251 and leaves a
        // note.
        const int chosen = options.codePage ? options.codePage : header;
        m_codePage = CodePage(CodePage::isSupported(chosen) ? chosen : 1251);
        m_result.codePage = m_codePage.number();
        if (!options.codePage && !CodePage::isSupported(header))
            m_result.notes << (header == 0 ? QStringLiteral("кодовая страница в заголовке не указана: текст прочитан как 1251")
                                           : QStringLiteral("кодовая страница %1 в заголовке не поддерживается: текст "
                                                            "прочитан как 1251 (укажите --codepage)")
                                                 .arg(header));
        plan();
    }

    TableImport run()
    {
        // Progress is reported at zero before the first record, so the table shows up even when
        // its file holds no rows.
        report(0, false);
        sqlite3 *h = m_db.handle();
        sqlite3_stmt *insert = nullptr;
        const QByteArray sql = insertSql().toUtf8();
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &insert, nullptr) != SQLITE_OK)
            throw EngineError(sqliteMessage(h, sqlite3_errcode(h)));
        // The statement is finalized on every exit, the throws in the loop included.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(insert, sqlite3_finalize);

        // Starts below any possible key, so that when no row is imported continueCounter falls
        // back on the header's counter.
        qint64 maxKey = std::numeric_limits<qint64>::min();
        while (m_table.next()) {
            ++m_result.read;
            qint64 rowBlanks = 0, rowCut = 0;
            bool blankKey = false;
            qint64 key = 0;
            // Every column is bound for every row, so a value from an earlier row never stays
            // bound. A key column has kind AutoInc, which every bind path sends through
            // bindInteger, so m_lastInteger then holds its value.
            for (Column &c : m_columns) {
                const bool bound = bind(insert, c, rowCut);
                if (!bound) {
                    ++rowBlanks;
                    if (c.to == m_key)
                        blankKey = true;
                } else if (c.to == m_key) {
                    key = m_lastInteger;
                }
            }
            // A row whose key is blank is skipped and counted under its reason, not inserted.
            if (blankKey) {
                skip(QStringLiteral("пустой ключ %1").arg(m_key->name));
            } else {
                const int rc = sqlite3_step(insert);
                if (rc == SQLITE_DONE) {
                    ++m_result.imported;
                    // Fields of ours missing from the file count as blanks in every imported row:
                    // with 2 missing fields and 1 blank value, the row adds 3.
                    m_result.blanks += rowBlanks + m_missing;
                    m_result.cut += rowCut;
                    if (m_key)
                        maxKey = std::max(maxKey, key);
                } else if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
                    skip(QStringLiteral("ключ %1 повторяется").arg(m_key ? m_key->name : QString()));
                } else {
                    throw EngineError(sqliteMessage(h, rc));
                }
            }
            // The reset keeps the bindings, but the next row rebinds all of them.
            sqlite3_reset(insert);
            // Progress is reported once every 4096 rows read, when the low 12 bits of the count
            // are zero.
            if ((m_result.read & 0xFFF) == 0)
                report(m_result.read, false);
        }
        // The counter is raised only when our key field was taken from the file; otherwise SQLite
        // assigned the keys as the rows went in.
        if (m_key)
            continueCounter(maxKey);
        for (const Column &c : m_columns)
            if (c.unreadable)
                m_result.notes << QStringLiteral("поле %1: значений, которые не читаются как %2, оставлено пустыми: %3")
                                      .arg(quoted(c.to->name), fieldKindName(c.to->kind))
                                      .arg(c.unreadable);
        // A difference between the header's row count and the rows actually found in the data
        // blocks is noted, not treated as an error.
        if (m_result.read != m_result.headerRows)
            m_result.notes << QStringLiteral("в заголовке файла строк %1, в блоках данных %2")
                                  .arg(m_result.headerRows)
                                  .arg(m_result.read);
        report(m_result.read, true);
        return m_result;
    }

private:
    // taken holds our fields that get a column; named holds our fields the file names at all, even
    // when refused. A field's first occurrence wins, and later ones are only noted.
    void plan()
    {
        QStringList taken, named;
        for (const ParadoxField &f : m_table.fields()) {
            const FieldDef *to = m_def.field(f.name);
            if (to)
                named << to->name;
            Source source;
            if (!to) {
                m_result.notes << QStringLiteral("поле %1 есть только в старом файле: не перенесено").arg(quoted(f.name));
            } else if (taken.contains(to->name)) {
                m_result.notes << QStringLiteral("поле %1 встречается в файле дважды: перенесено первое").arg(quoted(f.name));
            } else if (!transferable(f.type, source) || !fits(source, to->kind)) {
                m_result.notes << QStringLiteral("поле %1 вида «%2» не переносится в поле вида «%3»: пропущено")
                                      .arg(quoted(f.name), paradoxTypeName(f.type), fieldKindName(to->kind));
            } else {
                taken << to->name;
                Column c;
                c.from = &f;
                c.to = to;
                c.source = source;
                c.parameter = int(m_columns.size()) + 1;
                m_columns.push_back(std::move(c));
            }
        }
        // The last AutoInc field of the definition decides m_key, which stays null unless that
        // field was transferred; every other field not taken, refused ones included, is counted as
        // missing.
        for (const FieldDef &f : m_def.fields) {
            if (f.kind == FieldKind::AutoInc)
                m_key = taken.contains(f.name) ? &f : nullptr;
            if (!taken.contains(f.name) && f.kind != FieldKind::AutoInc)
                ++m_missing;
            // Notes are written only for fields the file lacks entirely; refused fields already
            // got a note above.
            if (!named.contains(f.name)) {
                m_result.notes << (f.kind == FieldKind::AutoInc
                                       ? QStringLiteral("ключа %1 нет в старом файле: ключи выданы заново").arg(quoted(f.name))
                                       : QStringLiteral("поля %1 нет в старом файле: оставлено пустым").arg(quoted(f.name)));
            }
        }
        // A file sharing no transferable field with our table stops the import.
        if (m_columns.empty())
            throw EngineError(QStringLiteral("В файле %1 нет ни одного поля таблицы %2")
                                  .arg(QDir::toNativeSeparators(m_table.path()), m_def.fileName));
        m_headerAutoInc = m_table.autoIncrement();
    }

    // The placeholders carry their numbers explicitly (?1, ?2, …), matching Column::parameter.
    QString insertSql() const
    {
        QStringList names, marks;
        for (const Column &c : m_columns) {
            names << quoteIdent(c.to->name);
            marks << QStringLiteral("?%1").arg(c.parameter);
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoteIdent(m_def.sqlName()), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    }

    // Binds one value; false when it is bound blank.
    bool bind(sqlite3_stmt *st, Column &c, qint64 &cut)
    {
        // Points into the current record at the field's offset; the record is the one last read by
        // m_table.next().
        const unsigned char *p = m_table.record() + c.from->offset;
        const int size = c.from->size;
        const FieldKind kind = c.to->kind;
        switch (c.source) {
        case Source::Alpha: {
            const int n = value::alphaLength(p, size);
            return bindText(st, c, p, n, cut);
        }
        case Source::Integer: {
            if (value::isBlank(p, size))
                return blank(st, c);
            // A 2-byte field is read as a short; any other size is read as a long.
            const qint64 v = size == 2 ? value::toShort(p) : value::toLong(p);
            return bindInteger(st, c, v);
        }
        case Source::Float: {
            if (value::isBlank(p, size))
                return blank(st, c);
            const double d = value::toDouble(p);
            if (!std::isfinite(d))
                return unreadable(st, c);
            if (kind == FieldKind::Number)
                return bindDouble(st, c, d);
            if (kind == FieldKind::Integer || kind == FieldKind::AutoInc) {
                // Only whole numbers within the 32-bit range go into integer fields: 3.5 or 3e9 is
                // counted as unreadable and left blank.
                if (d != std::floor(d) || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
                    return unreadable(st, c);
                return bindInteger(st, c, qint64(d));
            }
            // Into text, a number is written with up to 15 significant digits.
            return bindUtf8(st, c, QString::number(d, 'g', 15).toStdString());
        }
        case Source::Date: {
            if (value::isBlank(p, size))
                return blank(st, c);
            // Dates are stored as a long and converted by value::toDate; an invalid result is
            // counted as unreadable.
            const QDate d = value::toDate(value::toLong(p));
            if (!d.isValid())
                return unreadable(st, c);
            return bindUtf8(st, c, isoDate(d).toStdString());
        }
        case Source::Memo: {
            const QByteArray bytes = m_table.memo(*c.from);
            return bindText(st, c, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), cut);
        }
        }
        return blank(st, c);
    }

    // Binds old text; numeric target kinds parse it instead, accepting a comma as the decimal
    // point for Number, so " 12,5 " gives 12.5, while "12,5" into an Integer field is unreadable.
    bool bindText(sqlite3_stmt *st, Column &c, const unsigned char *p, int n, qint64 &cut)
    {
        const FieldKind kind = c.to->kind;
        if (kind == FieldKind::Integer || kind == FieldKind::AutoInc || kind == FieldKind::Number) {
            const QString s = QString::fromLatin1(reinterpret_cast<const char *>(p), n).trimmed();
            if (s.isEmpty())
                return blank(st, c);
            bool ok = false;
            if (kind == FieldKind::Number) {
                const double d = QLocale::c().toDouble(QString(s).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
                return ok && std::isfinite(d) ? bindDouble(st, c, d) : unreadable(st, c);
            }
            const qint64 v = s.toLongLong(&ok);
            return ok ? bindInteger(st, c, v) : unreadable(st, c);
        }
        // Text that is all spaces is bound blank.
        int end = n;
        while (end > 0 && p[end - 1] == ' ')
            --end;
        if (end == 0)
            return blank(st, c);
        // One byte is one character in both code pages, so widths count in bytes here.
        if (kind == FieldKind::Text && n > c.to->width) {
            // A cut is counted only when bytes other than spaces lie past the width; only spaces
            // dropped is not a cut.
            if (end > c.to->width)
                ++cut;
            n = c.to->width;
        }
        c.text.clear();
        if (kind == FieldKind::Memo) {
            // Memo lines ended in CR LF under Windows and DOS; the program ends them in LF.
            std::string raw;
            m_codePage.appendUtf8(raw, p, n);
            // Only a CR directly followed by LF is dropped; a lone CR stays.
            for (size_t i = 0; i < raw.size(); ++i)
                if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
                    c.text.push_back(raw[i]);
        } else {
            m_codePage.appendUtf8(c.text, p, n);
        }
        // SQLITE_STATIC means SQLite reads c.text directly, so c.text must not change before the
        // step; the next bind to this column replaces it.
        sqlite3_bind_text(st, c.parameter, c.text.data(), int(c.text.size()), SQLITE_STATIC);
        return true;
    }

    // Number fields take the value as a double, text fields its decimal form, and integer fields
    // only values within the 32-bit range; m_lastInteger is set in the first and last cases.
    bool bindInteger(sqlite3_stmt *st, Column &c, qint64 v)
    {
        if (c.to->kind == FieldKind::Number) {
            sqlite3_bind_double(st, c.parameter, double(v));
        } else if (c.to->kind == FieldKind::Text || c.to->kind == FieldKind::Memo) {
            return bindUtf8(st, c, std::to_string(v));
        } else {
            if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                return unreadable(st, c);
            sqlite3_bind_int64(st, c.parameter, v);
        }
        m_lastInteger = v;
        return true;
    }

    bool bindDouble(sqlite3_stmt *st, const Column &c, double d)
    {
        sqlite3_bind_double(st, c.parameter, d);
        return true;
    }

    bool bindUtf8(sqlite3_stmt *st, Column &c, std::string s)
    {
        c.text = std::move(s);
        sqlite3_bind_text(st, c.parameter, c.text.data(), int(c.text.size()), SQLITE_STATIC);
        return true;
    }

    // Returns false so the caller counts the value as blank.
    bool blank(sqlite3_stmt *st, Column &c)
    {
        sqlite3_bind_null(st, c.parameter);
        return false;
    }

    // The per-column count feeds the note written at the end of run.
    bool unreadable(sqlite3_stmt *st, Column &c)
    {
        ++c.unreadable;
        return blank(st, c);
    }

    void skip(const QString &reason)
    {
        ++m_result.skipped;
        ++m_result.skipReasons[reason];
    }

    // The counter continues after the highest key imported, the old file's own counter and
    // whatever the database handed out before: no key is handed out twice.
    void continueCounter(qint64 maxKey)
    {
        // The floor is the larger of the highest key imported and the header's counter; when
        // neither is positive the counter is left alone.
        const qint64 floor = std::max(maxKey, m_headerAutoInc);
        if (floor <= 0)
            return;
        // max(seq, ?1) never lowers a counter the database had already moved past.
        Statement update(m_db.handle(), QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        update.bind(1, floor);
        update.bind(2, m_def.sqlName());
        update.step();
        // No row changed means sqlite_sequence has no row for this table yet, so one is added with
        // the floor.
        if (m_db.changes() == 0) {
            Statement add(m_db.handle(), QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?2, ?1)"));
            add.bind(1, floor);
            add.bind(2, m_def.sqlName());
            add.step();
        }
    }

    void report(qint64 done, bool finished)
    {
        // Importing without a progress callback is allowed; nothing is reported then.
        if (m_progress)
            m_progress(m_result, done, finished);
    }

    Database &m_db;
    const TableDef &m_def;
    ParadoxTable m_table;
    // A reference: the caller's ImportProgress must outlive the importer, as it does in
    // importFolder.
    const ImportProgress &m_progress;
    CodePage m_codePage{1251};
    std::vector<Column> m_columns;
    const FieldDef *m_key = nullptr;
    qint64 m_missing = 0;  // fields of ours the old file lacks: blank in every row
    qint64 m_headerAutoInc = 0;
    qint64 m_lastInteger = 0;
    TableImport m_result;
};

qint64 rowCount(Database &db, const QString &sqlName)
{
    // The table name is quoted as an identifier before it is put into the SQL.
    Statement st(db.handle(), QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdent(sqlName)));
    st.step();
    return st.column(0).toLongLong();
}

}  // namespace

ImportReport importFolder(Database &db, const ImportOptions &options, const ImportProgress &progress)
{
    // 0 means no code page given; any other value must be 866 or 1251.
    if (options.codePage && !CodePage::isSupported(options.codePage))
        throw EngineError(QStringLiteral("Кодовая страница %1 не поддерживается: укажите 866 или 1251").arg(options.codePage));
    const QDir dir(options.folder);
    if (!dir.exists())
        throw EngineError(QStringLiteral("Нет папки %1").arg(QDir::toNativeSeparators(options.folder)));

    ImportReport report;
    QMap<QString, QString> found;  // program's table name → path
    // Folders and dangling links are listed too: a table's name that is there but is no readable
    // file stops the import, rather than counting as a table the folder lacks.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only names ending in ".db", in any letter case, are considered.
        if (!name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            continue;
        const TableDef *def = findTable(name);
        const QFileInfo info(dir.filePath(name));
        // Unknown names are reported only when they are regular files; unknown folders and links
        // pass silently.
        if (!def) {
            if (info.isFile())
                report.unknownFiles << name;
            continue;
        }
        if (!info.isFile())
            throw EngineError(QStringLiteral("%1 в папке %2 — не файл таблицы, а %3. Перенос отменён, база данных не изменена")
                                  .arg(name, QDir::toNativeSeparators(options.folder),
                                       info.isDir() ? QStringLiteral("папка")
                                       : info.isSymLink() ? QStringLiteral("ссылка на несуществующий файл")
                                                          : QStringLiteral("особый файл")));
        // The file is opened once here so an unreadable file stops the import before the database
        // is touched.
        QFile readable(info.filePath());
        if (!readable.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Файл %1 не открывается для чтения: %2. Перенос отменён, база данных не изменена")
                                  .arg(QDir::toNativeSeparators(info.filePath()), readable.errorString()));
        // Two names mapping to the same table of ours stop the import instead of one being picked.
        if (found.contains(def->fileName))
            throw EngineError(QStringLiteral("В папке %1 два файла таблицы %2: %3 и %4; оставьте один")
                                  .arg(QDir::toNativeSeparators(options.folder), def->fileName,
                                       QFileInfo(found[def->fileName]).fileName(), name));
        found.insert(def->fileName, dir.filePath(name));
    }
    if (found.isEmpty())
        throw EngineError(QStringLiteral("В папке %1 нет ни одной таблицы программы (файлов вроде OTR3.DB)")
                              .arg(QDir::toNativeSeparators(options.folder)));

    // An empty database gets its tables created inside the transaction below.
    const bool fresh = db.tableNames().isEmpty();
    if (!fresh) {
        QStringList missing, holding;
        for (const TableDef &t : allTables()) {
            if (!db.hasTable(t.sqlName())) {
                missing << t.fileName;
                continue;
            }
            // The label tables of the statistics come with their rows; those do not count.
            if (t.fixedRows.empty()) {
                const qint64 n = rowCount(db, t.sqlName());
                if (n > 0)
                    holding << QStringLiteral("%1 (%2)").arg(t.fileName).arg(n);
            }
        }
        if (!missing.isEmpty())
            throw EngineError(QStringLiteral("В базе данных %1 нет таблиц: %2").arg(db.path(), missing.join(QLatin1String(", "))));
        // Without --replace, any row already present in a table without fixed rows stops the
        // import before anything changes.
        if (!holding.isEmpty() && !options.replace)
            throw EngineError(QStringLiteral("База данных %1 уже содержит строки: %2. Перенос отменён; чтобы заменить "
                                             "таблицы из папки, повторите команду с --replace")
                                  .arg(db.path(), holding.join(QLatin1String(", "))));
    }

    // BEGIN IMMEDIATE takes the write lock at once, so no other writer can slip in between the
    // checks' outcome and the writes.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // A fresh database gets every table and its schema version stamp in the same transaction
        // as the rows.
        if (fresh) {
            for (const TableDef &t : allTables())
                for (const QString &sql : createStatements(t))
                    db.exec(sql);
            stampSchemaVersion(db.handle());
        }
        // Tables are filled in the order of allTables; a table the folder lacks is reported and
        // keeps its rows.
        for (const TableDef &t : allTables()) {
            const auto it = found.constFind(t.fileName);
            if (it == found.constEnd()) {
                report.missingTables << t.fileName;
                continue;
            }
            // Each found table is emptied and then refilled from its file.
            db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdent(t.sqlName())));
            report.tables.push_back(TableImporter(db, t, *it, options, progress).run());
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // The rollback's own failure is swallowed so the first error is the one rethrown.
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The failure may have ended the transaction already; the first error is the one to tell.
        }
        throw;
    }
    return report;
}

}  // namespace orvelan::legacy
