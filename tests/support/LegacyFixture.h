#pragma once

#include <QString>
#include <QVariant>
#include <cstdio>
#include <vector>

struct px_doc;

namespace orvelan::fixture {

// Kinds of field an old table file can hold.
enum class OldKind { Alpha, Short, Long, AutoInc, Number, Money, Date, Memo, Logical, Time, Timestamp };

struct OldField {
    QString name;
    OldKind kind;
    int size = 0;  // characters of an alpha field; characters of a memo kept in the row
};

// Writes a table file of the old workstation, and its memo file, with Debian's pxlib: an
// independent writer, so the program's reader is checked against files it did not make.
// Text is recoded to the code page with iconv; the header states that code page.
class OldTableWriter {
public:
    // The memo file goes beside the table as NAME.MB (NAME.mb when the table's suffix is lower case).
    // Given the number of records to come, the table is built in memory and written out on close:
    // pxlib seeks the file twice a record, which makes a million records take an hour on disk.
    OldTableWriter(const QString &path, std::vector<OldField> fields, int codePage = 1251, qint64 expectedRecords = 0);
    ~OldTableWriter();
    OldTableWriter(const OldTableWriter &) = delete;
    OldTableWriter &operator=(const OldTableWriter &) = delete;

    // One value per field: a null QVariant leaves it blank; QString, int/qlonglong, double,
    // QDate, bool (logical) and QTime (time) otherwise. A timestamp takes a QDateTime.
    void add(const QVariantList &row);
    // Deletes a record (0-based) as the old program did: the block's used part shrinks and a
    // stale copy of its last record stays behind it.
    void remove(int record);
    void close();
    QString memoPath() const { return m_memoPath; }

private:
    px_doc *m_px = nullptr;
    QString m_path;
    std::FILE *m_memory = nullptr;  // the table while it is built in memory
    std::vector<char> m_buffer;
    std::vector<OldField> m_fields;
    std::vector<int> m_offsets, m_sizes;
    int m_recordSize = 0;
    int m_codePage;
    QString m_memoPath;
    std::vector<char> m_record;
};

// Recodes UTF-8 text to a code page with iconv (866 or 1251); throws if a character has no byte.
QByteArray encode(const QString &text, int codePage);

// Writes the header's auto-increment counter, which pxlib leaves at 0.
void setHeaderAutoIncrement(const QString &path, qint32 value);

}  // namespace orvelan::fixture
