#include "ParadoxTable.h"

#include "CodePages.h"

#include <QDir>
#include <QFileInfo>
#include <bit>
#include <cstring>

namespace orvelan::legacy {

namespace {

quint16 le16(const unsigned char *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const unsigned char *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

// A file beside another with the same base name and the given suffix, in any letter case.
QString sibling(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName() + QLatin1Char('.') + suffix;
    const QStringList names = info.dir().entryList(QDir::Files);
    for (const QString &n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return info.dir().filePath(n);
    return {};
}

constexpr int kMemoBlock = 4096;

}  // namespace

DamagedFile::DamagedFile(const QString &path, qint64 offset, const QString &what)
    : EngineError(QStringLiteral("Файл %1 повреждён: %2 (смещение %3, 0x%4)")
                      .arg(QDir::toNativeSeparators(path), what)
                      .arg(offset)
                      .arg(offset, 0, 16))
{
}

QString paradoxTypeName(ParadoxType type)
{
    switch (type) {
    case ParadoxType::Alpha: return QStringLiteral("алфавитное");
    case ParadoxType::Date: return QStringLiteral("дата");
    case ParadoxType::Short: return QStringLiteral("короткое целое");
    case ParadoxType::Long: return QStringLiteral("длинное целое");
    case ParadoxType::Money: return QStringLiteral("денежное");
    case ParadoxType::Number: return QStringLiteral("число");
    case ParadoxType::Logical: return QStringLiteral("логическое");
    case ParadoxType::Memo: return QStringLiteral("мемо");
    case ParadoxType::Blob: return QStringLiteral("двоичное");
    case ParadoxType::FormattedMemo: return QStringLiteral("форматированное мемо");
    case ParadoxType::Ole: return QStringLiteral("OLE");
    case ParadoxType::Graphic: return QStringLiteral("графическое");
    case ParadoxType::Time: return QStringLiteral("время");
    case ParadoxType::Timestamp: return QStringLiteral("дата и время");
    case ParadoxType::AutoInc: return QStringLiteral("счётчик");
    case ParadoxType::Bcd: return QStringLiteral("BCD");
    case ParadoxType::Bytes: return QStringLiteral("байты");
    }
    return QStringLiteral("вид 0x%1").arg(int(type), 2, 16, QLatin1Char('0'));
}

// The memo file: a header block, then blocks of 4 KiB holding either one long memo (possibly
// over several blocks) or up to 64 short ones suballocated in 16-byte paragraphs.
class MemoFile {
public:
    explicit MemoFile(const QString &path) : m_path(path), m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw DamagedFile(path, 0, QStringLiteral("файл не открывается для чтения (%1)").arg(m_file.errorString()));
        m_size = m_file.size();
    }

    // Reads the memo a record points at; `length` is the length the record states.
    QByteArray read(quint32 pointer, quint32 length)
    {
        const qint64 block = pointer & 0xFFFFFF00u;
        const int index = int(pointer & 0xFF);
        unsigned char head[9] = {};
        if (block <= 0 || block + 3 > m_size)
            throw DamagedFile(m_path, block, QStringLiteral("ссылка на блок за концом файла"));
        readAt(block, head, index == 0xFF ? 9 : 3);
        if (index == 0xFF) {
            if (head[0] != 2)
                throw DamagedFile(m_path, block, QStringLiteral("ожидался блок одной памятки, найден блок вида %1").arg(head[0]));
            if (le32(head + 3) != length)
                throw DamagedFile(m_path, block + 3, QStringLiteral("длина памятки %1 вместо %2").arg(le32(head + 3)).arg(length));
            return readBytes(block + 9, length);
        }
        if (head[0] != 3)
            throw DamagedFile(m_path, block, QStringLiteral("ожидался блок коротких памяток, найден блок вида %1").arg(head[0]));
        const qint64 entry = block + 12 + qint64(index) * 5;
        if (index >= 64 || entry + 5 > m_size)
            throw DamagedFile(m_path, entry, QStringLiteral("нет записи памятки %1 в блоке").arg(index));
        unsigned char e[5];
        readAt(entry, e, 5);
        const int paragraphs = e[1];
        const quint32 size = paragraphs == 0 ? 0 : quint32((paragraphs - 1) * 16 + e[4]);
        if (size != length)
            throw DamagedFile(m_path, entry, QStringLiteral("длина памятки %1 вместо %2").arg(size).arg(length));
        const qint64 start = block + qint64(e[0]) * 16;
        if (e[0] == 0 || start + length > block + kMemoBlock)
            throw DamagedFile(m_path, entry, QStringLiteral("памятка выходит за пределы своего блока"));
        return readBytes(start, length);
    }

private:
    void readAt(qint64 offset, unsigned char *out, qint64 n)
    {
        if (offset + n > m_size || !m_file.seek(offset) || m_file.read(reinterpret_cast<char *>(out), n) != n)
            throw DamagedFile(m_path, offset, QStringLiteral("файл обрывается"));
    }
    QByteArray readBytes(qint64 offset, qint64 n)
    {
        if (offset + n > m_size)
            throw DamagedFile(m_path, offset, QStringLiteral("памятка длиной %1 байт обрывается концом файла").arg(n));
        QByteArray out(n, Qt::Uninitialized);
        readAt(offset, reinterpret_cast<unsigned char *>(out.data()), n);
        return out;
    }

    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
};

ParadoxTable::ParadoxTable(const QString &path) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Файл %1 не открывается для чтения: %2")
                              .arg(QDir::toNativeSeparators(path), m_file.errorString()));
    m_fileSize = m_file.size();
    if (m_fileSize < 0x58)
        damaged(m_fileSize, QStringLiteral("файл короче заголовка таблицы"));
    // The header's fixed part; its whole length is known from the first bytes.
    QByteArray fixed = m_file.read(0x78);
    const auto *h = reinterpret_cast<const unsigned char *>(fixed.constData());
    m_recordSize = le16(h + 0x00);
    m_headerSize = le16(h + 0x02);
    const int fileType = h[0x04];
    const int blockKiB = h[0x05];
    m_headerRecords = le32(h + 0x06);
    m_fileBlocks = le16(h + 0x0C);
    m_firstBlock = le16(h + 0x0E);
    const int numFields = le16(h + 0x21);
    const int version = h[0x39];
    // The password key sits in the second header part from version 4 on.
    const quint32 encryption = version >= 5 ? le32(h + 0x5C) : le32(h + 0x25);
    if (fileType != 0 && fileType != 2)
        damaged(0x04, QStringLiteral("это не файл данных таблицы (вид файла %1)").arg(fileType));
    if (m_recordSize <= 0)
        damaged(0x00, QStringLiteral("нулевой размер записи"));
    if (blockKiB < 1 || blockKiB > 32)
        damaged(0x05, QStringLiteral("размер блока %1 КиБ").arg(blockKiB));
    m_blockSize = blockKiB * 1024;
    if (m_headerSize < 0x58 || m_headerSize > m_fileSize)
        damaged(0x02, QStringLiteral("длина заголовка %1 байт при длине файла %2").arg(m_headerSize).arg(m_fileSize));
    if (numFields < 1 || numFields > 255)
        damaged(0x21, QStringLiteral("число полей %1").arg(numFields));
    if (encryption != 0 && encryption != 0xFF00FF00u)
        throw EngineError(QStringLiteral("Таблица %1 защищена паролем; снимите пароль в старой программе и повторите перенос")
                              .arg(QDir::toNativeSeparators(path)));
    if (m_recordSize + 6 > m_blockSize)
        damaged(0x00, QStringLiteral("запись длиной %1 байт не помещается в блок").arg(m_recordSize));
    // Files from version 4 on carry a second header part with the code page.
    const bool dataHeader = version >= 5;
    m_autoInc = le32(h + 0x49);

    m_file.seek(0);
    const QByteArray header = m_file.read(m_headerSize);
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData());
    if (dataHeader && m_headerSize >= 0x6C)
        m_codePage = le16(b + 0x6A);
    int pos = dataHeader ? 0x78 : 0x58;
    if (pos + numFields * 2 > m_headerSize)
        damaged(pos, QStringLiteral("описания полей не помещаются в заголовок"));
    int offset = 0;
    for (int i = 0; i < numFields; ++i, pos += 2) {
        ParadoxField f;
        f.type = ParadoxType(b[pos]);
        f.size = b[pos + 1];
        f.offset = offset;
        if (f.size == 0)
            damaged(pos, QStringLiteral("поле %1 нулевой длины").arg(i + 1));
        offset += f.size;
        m_fields.push_back(f);
    }
    if (offset != m_recordSize)
        damaged(0x00, QStringLiteral("сумма длин полей %1 не равна длине записи %2").arg(offset).arg(m_recordSize));
    // Then a pointer to the table name, a pointer per field name, the table name in a fixed
    // space (79 bytes before version 7, 261 from it) and the field names, each ending in zero.
    // Should a file's version byte mislead, the other space is tried before giving up.
    pos += 4 + numFields * 4;
    const CodePage names(CodePage::isSupported(m_codePage) ? m_codePage : 1251);
    auto readNames = [&](int start) {
        int at = start;
        for (ParadoxField &f : m_fields) {
            const int first = at;
            while (at < m_headerSize && b[at] >= 0x20)
                ++at;
            if (at >= m_headerSize || at == first || b[at] != 0)
                return false;
            f.name = names.toQString(b + first, at - first);
            ++at;
        }
        return true;
    };
    const int primary = version >= 12 ? 261 : 79, other = version >= 12 ? 79 : 261;
    if (!readNames(pos + primary) && !readNames(pos + other))
        damaged(pos + primary, QStringLiteral("имена полей не читаются"));
}

ParadoxTable::~ParadoxTable() = default;

void ParadoxTable::damaged(qint64 offset, const QString &what) const { throw DamagedFile(m_path, offset, what); }

bool ParadoxTable::loadBlock(int number)
{
    const qint64 offset = m_headerSize + qint64(number - 1) * m_blockSize;
    const qint64 blocksInFile = (m_fileSize - m_headerSize) / m_blockSize + 1;
    if (++m_blocksSeen > std::max<qint64>(m_fileBlocks, blocksInFile))
        damaged(offset, QStringLiteral("цепочка блоков данных замкнута в кольцо (блок %1)").arg(number));
    if (offset + 6 > m_fileSize)
        damaged(offset, QStringLiteral("блок данных %1 за концом файла").arg(number));
    m_file.seek(offset);
    const qint64 available = std::min<qint64>(m_blockSize, m_fileSize - offset);
    m_block.resize(available);
    if (m_file.read(m_block.data(), available) != available)
        damaged(offset, QStringLiteral("блок данных %1 не читается").arg(number));
    const auto *p = reinterpret_cast<const unsigned char *>(m_block.constData());
    m_blockOffset = offset;
    m_nextBlock = le16(p);
    const int lastRecord = qint16(le16(p + 4));  // offset of the last used record, negative when none
    m_recordPos = 6;
    m_recordsEnd = 6;
    if (lastRecord >= 0) {
        if (lastRecord % m_recordSize != 0 || 6 + lastRecord + m_recordSize > m_blockSize)
            damaged(offset + 4, QStringLiteral("неверная длина заполненной части блока %1").arg(number));
        m_recordsEnd = 6 + lastRecord + m_recordSize;
        if (m_recordsEnd > available)
            damaged(m_fileSize, QStringLiteral("блок данных %1 обрывается концом файла").arg(number));
    }
    return true;
}

bool ParadoxTable::next()
{
    if (!m_started) {
        m_started = true;
        if (m_firstBlock == 0 || m_fileBlocks == 0)
            return false;
        loadBlock(m_firstBlock);
    } else {
        m_recordPos += m_recordSize;
    }
    while (m_recordPos >= m_recordsEnd) {
        if (m_nextBlock == 0)
            return false;
        loadBlock(m_nextBlock);
    }
    return true;
}

QByteArray ParadoxTable::memo(const ParadoxField &field)
{
    const unsigned char *p = record() + field.offset;
    const int leader = field.size - 10;
    const unsigned char *ptr = p + leader;
    const quint32 pointer = le32(ptr);
    const quint32 length = le32(ptr + 4);
    if (length == 0)
        return {};
    if (length <= quint32(std::max(leader, 0)))
        return QByteArray(reinterpret_cast<const char *>(p), int(length));
    if (!m_memoOpened) {
        m_memoOpened = true;
        const QString mb = sibling(m_path, QStringLiteral("mb"));
        if (!mb.isEmpty())
            m_memo = std::make_unique<MemoFile>(mb);
    }
    if (!m_memo)
        damaged(recordOffset() + field.offset + leader,
                QStringLiteral("поле %1 ссылается на файл памяток %2.MB, которого нет рядом с таблицей")
                    .arg(field.name, QFileInfo(m_path).completeBaseName()));
    return m_memo->read(pointer, length);
}

namespace value {

bool isBlank(const unsigned char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

qint32 toShort(const unsigned char *p) { return qint16(quint16(((p[0] << 8) | p[1]) ^ 0x8000)); }

qint32 toLong(const unsigned char *p)
{
    const quint32 raw = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    return qint32(raw ^ 0x80000000u);
}

double toDouble(const unsigned char *p)
{
    static_assert(std::endian::native == std::endian::little, "doubles are assembled little-endian");
    // Positive numbers have the sign bit set; negative ones are stored with every bit inverted.
    unsigned char b[8];
    const bool positive = p[0] & 0x80;
    for (int i = 0; i < 8; ++i)
        b[7 - i] = positive ? p[i] : static_cast<unsigned char>(~p[i]);
    if (positive)
        b[7] &= 0x7F;
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
}

QDate toDate(qint32 days)
{
    // Day 1 is 1 January of year 1 in the proleptic Gregorian calendar, Julian day 1721426.
    if (days < 1 || days > 3652059)  // up to 31 December 9999
        return {};
    return QDate::fromJulianDay(1721425 + qint64(days));
}

int alphaLength(const unsigned char *p, int n)
{
    const void *zero = std::memchr(p, 0, size_t(n));
    return zero ? int(static_cast<const unsigned char *>(zero) - p) : n;
}

}  // namespace value

}  // namespace orvelan::legacy
