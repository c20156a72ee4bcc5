#pragma once

#include "EngineError.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvelan::legacy {

// A file of the old workstation that cannot be read: names the file and the byte offset.
class DamagedFile : public EngineError {
public:
    DamagedFile(const QString &path, qint64 offset, const QString &what);
};

// Field types as the table header stores them.
enum class ParadoxType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

QString paradoxTypeName(ParadoxType type);

struct ParadoxField {
    QString name;
    ParadoxType type;
    int size = 0;    // bytes in the record
    int offset = 0;  // from the start of the record
};

class MemoFile;

// Reads one table file front to back, one data block at a time: memory stays flat whatever
// the table's size. The file (and its memo file) are opened read-only and never written.
class ParadoxTable {
public:
    // Opens the file read-only and reads and checks its header.
    explicit ParadoxTable(const QString &path);
    ~ParadoxTable();
    ParadoxTable(const ParadoxTable &) = delete;
    ParadoxTable &operator=(const ParadoxTable &) = delete;

    const QString &path() const { return m_path; }
    const std::vector<ParadoxField> &fields() const { return m_fields; }
    int recordSize() const { return m_recordSize; }
    qint64 headerRecords() const { return m_headerRecords; }
    int codePage() const { return m_codePage; }  // 0 when the header carries none
    qint64 autoIncrement() const { return m_autoInc; }

    // Moves to the next record in file order; false after the last one. Deleted records that
    // linger in a block beyond its used part are not returned.
    bool next();
    const unsigned char *record() const { return reinterpret_cast<const unsigned char *>(m_block.constData()) + m_recordPos; }
    // Byte offset of the current record in the file, for messages.
    qint64 recordOffset() const { return m_blockOffset + m_recordPos; }

    // Whole text of a memo field of the current record in the table's code page: the part held
    // in the record when it all fits there, else the whole text from the memo file beside the
    // table. Empty for a blank memo.
    QByteArray memo(const ParadoxField &field);

private:
    [[noreturn]] void damaged(qint64 offset, const QString &what) const;
    bool loadBlock(int number);

    QString m_path;
    QFile m_file;
    qint64 m_fileSize = 0;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    qint64 m_headerRecords = 0;
    int m_fileBlocks = 0;
    int m_firstBlock = 0;
    int m_codePage = 0;
    qint64 m_autoInc = 0;
    std::vector<ParadoxField> m_fields;

    QByteArray m_block;
    qint64 m_blockOffset = 0;
    int m_recordPos = 0;
    int m_recordsEnd = 0;  // one past the last used record of the block
    int m_nextBlock = 0;
    int m_blocksSeen = 0;
    bool m_started = false;

    std::unique_ptr<MemoFile> m_memo;
    bool m_memoOpened = false;
};

// Values as the record stores them: big-endian with the sign bit flipped, so that the bytes
// sort like the numbers; all zero bytes mean a blank value for every type.
namespace value {
bool isBlank(const unsigned char *p, int n);
qint32 toShort(const unsigned char *p);
qint32 toLong(const unsigned char *p);
double toDouble(const unsigned char *p);
// Days counted from 1 January of year 1 (which is day 1), as dates are stored.
QDate toDate(qint32 days);
// Length of alpha text: up to the first zero byte.
int alphaLength(const unsigned char *p, int n);
}  // namespace value

}  // namespace orvelan::legacy
