/*
 * Writes the rows of a RowSource to a UTF-8 CSV file that begins with a byte-order mark, with
 * fields separated by semicolons and records ending in CRLF. writeCsv writes the column captions
 * first, then each row read through readRow. It asks progress every kProgressStep rows, and a
 * false answer ends the export with false. appendValue is the fast path for value text and must
 * give the same bytes as csvField(csvValueText(value)), which stays the general route. Output
 * gathers the bytes and writes them out once 64 KiB or more has piled up; any failure to open or
 * write becomes an EngineError naming the file.
 */
#include "CsvWriter.h"

#include "EngineError.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace orvelan {

QString csvValueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // A null or invalid value gives an empty field. Dates become dd.MM.yyyy. Doubles keep up to 15
    // significant digits and use a decimal comma, so 3.5 gives "3,5".
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    default:
        return value.toString();
    }
}

QString csvField(const QString &text)
{
    // A field is quoted only when it holds a semicolon, a quote, CR or LF, and inner quotes are
    // doubled: a"b becomes "a""b".
    bool quote = false;
    for (QChar c : text)
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

// Appends a value as csvField(csvValueText(value)) would, without the strings in between: the
// export of a large table spends its time here.
void appendValue(QByteArray &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // The ten fixed characters below fit four-digit years only, so any other year takes the
        // general route. A day of 5 is written "05".
        if (d.year() < 1000 || d.year() > 9999)
            break;
        char text[10] = {char('0' + d.day() / 10), char('0' + d.day() % 10), '.', char('0' + d.month() / 10),
                         char('0' + d.month() % 10), '.', char('0' + d.year() / 1000), char('0' + d.year() / 100 % 10),
                         char('0' + d.year() / 10 % 10), char('0' + d.year() % 10)};
        out.append(text, 10);
        return;
    }
    case QMetaType::Double: {
        QByteArray number = QByteArray::number(value.toDouble(), 'g', 15);
        number.replace('.', ',');
        out += number;
        return;
    }
    case QMetaType::QString: {
        const QString s = value.toString();
        bool plain = true;
        for (QChar c : s)
            if (c == u';' || c == u'"' || c == u'\r' || c == u'\n') {
                plain = false;
                break;
            }
        const QByteArray text = s.toUtf8();
        if (plain) {
            out += text;
            return;
        }
        out += '"';
        // Doubling quote bytes in the UTF-8 text gives the same result as csvField, because the
        // quote byte never occurs inside a multi-byte character.
        for (char c : text) {
            out += c;
            if (c == '"')
                out += '"';
        }
        out += '"';
        return;
    }
    default:
        break;
    }
    // Every other type, and a date outside four-digit years, ends up here.
    out += csvField(csvValueText(value)).toUtf8();
}

class Output {
public:
    explicit Output(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
        // The reserve holds one flush's worth plus room for a record, so the buffer seldom has to
        // grow.
        m_buffer.reserve(kFlushAt + 4096);
    }
    void add(const QString &text) { m_buffer += text.toUtf8(); }
    void addValue(const QVariant &value) { appendValue(m_buffer, value); }
    void add(const char *text) { m_buffer += text; }
    void endRecord()
    {
        m_buffer += "\r\n";
        // The size is checked only at the end of a record, so one write can run past 64 KiB by the
        // length of the last record.
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    void finish()
    {
        // Only finish writes the part of the buffer below kFlushAt, so an export must end with it.
        flush();
        if (!m_file.flush())
            fail();
        m_file.close();
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 16;
    void flush()
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_buffer.clear();
    }
    [[noreturn]] void fail()
    {
        throw EngineError(QStringLiteral("Не удалось записать файл «%1»: %2")
                              .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    }
    QFile m_file;
    QByteArray m_buffer;
};

}  // namespace

bool writeCsv(const QString &path, RowSource &rows, const ProgressFn &progress)
{
    Output out(path);
    out.add("\xEF\xBB\xBF");
    const std::vector<TableColumn> columns = rows.columns();
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c)
            out.add(";");
        out.add(csvField(columns[c].caption));
    }
    out.endRecord();
    const qint64 total = rows.rowCount();
    std::vector<QVariant> values;
    for (qint64 r = 0; r < total; ++r) {
        // Progress is asked at row 0 and every kProgressStep rows after. A false answer stops the
        // export before that row is read.
        if (progress && r % kProgressStep == 0 && !progress(r, total))
            return false;
        rows.readRow(r, values);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c)
                out.add(";");
            // A row shorter than the header leaves its last fields empty but keeps their
            // separators; values beyond the header are not written.
            if (c < values.size())
                out.addValue(values[c]);
        }
        out.endRecord();
    }
    out.finish();
    // The last call reports total of total, and its answer is ignored.
    if (progress)
        progress(total, total);
    return true;
}

}  // namespace orvelan
