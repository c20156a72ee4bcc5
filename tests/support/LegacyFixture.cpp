/*
 * Writes Paradox table files with pxlib for tests. OldTableWriter maps each OldField to a pxlib
 * type and byte width and lays out record offsets. It either creates the file directly or builds
 * it in a memory stream that close copies to disk. add packs one row into a zeroed record buffer,
 * value by kind, and hands it to PX_put_record; text and memo values pass through encode, which
 * recodes UTF-8 with one cached iconv converter per code page. setHeaderAutoIncrement patches a
 * written file, so on the in-memory path it belongs after close.
 */
#include "LegacyFixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
extern "C" {
#include <paradox.h>
}
#include <stdexcept>

namespace orvelan::fixture {

namespace {

// Any value not listed falls back to alpha.
char pxType(OldKind k)
{
    switch (k) {
    case OldKind::Alpha: return pxfAlpha;
    case OldKind::Short: return pxfShort;
    case OldKind::Long: return pxfLong;
    case OldKind::AutoInc: return pxfAutoInc;
    case OldKind::Number: return pxfNumber;
    case OldKind::Money: return pxfCurrency;
    case OldKind::Date: return pxfDate;
    case OldKind::Memo: return pxfMemoBLOb;
    case OldKind::Logical: return pxfLogical;
    case OldKind::Time: return pxfTime;
    case OldKind::Timestamp: return pxfTimestamp;
    }
    return pxfAlpha;
}

// A memo of size 20 takes 30 bytes of the record: 20 inline characters and 10 more.
int byteSize(const OldField &f)
{
    switch (f.kind) {
    case OldKind::Alpha: return f.size;
    case OldKind::Short: return 2;
    case OldKind::Long:
    case OldKind::AutoInc:
    case OldKind::Date:
    case OldKind::Time: return 4;
    case OldKind::Number:
    case OldKind::Money:
    case OldKind::Timestamp: return 8;
    case OldKind::Memo: return f.size + 10;  // the part kept in the row, then the pointer
    case OldKind::Logical: return 1;
    }
    return 0;
}

// pxlib reports failure as a negative return code, which becomes an exception naming the step.
void pxOk(int rc, const char *what)
{
    if (rc < 0)
        throw std::runtime_error(std::string("pxlib: ") + what);
}

long dayNumber(const QDate &d)
{
    // pxlib counts as the format does: days from 1 January of year 1, that day being 1.
    return PX_GregorianToSdn(d.year(), d.month(), d.day()) - 1721425;
}

}  // namespace

QByteArray encode(const QString &text, int codePage)
{
    // One converter per code page for the whole run: a million rows are written in the benchmark.
    struct Converters {
        std::map<int, iconv_t> byCodePage;
        ~Converters()
        {
            for (auto &entry : byCodePage)
                if (entry.second && entry.second != iconv_t(-1))
                    iconv_close(entry.second);
        }
    };
    static Converters converters;
    // A new map entry is null, so each code page's converter is opened once. A failed open stays
    // stored as -1 and throws on every later call for that page.
    iconv_t &cd = converters.byCodePage[codePage];
    const QByteArray name = "CP" + QByteArray::number(codePage);
    if (!cd)
        cd = iconv_open(name.constData(), "UTF-8");
    if (cd == iconv_t(-1))
        throw std::runtime_error("iconv cannot write " + name.toStdString());
    // The null call resets the converter's shift state left by the previous text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray in = text.toUtf8();
    // Room is twice the UTF-8 size plus 4: two Cyrillic letters are 4 UTF-8 bytes, get 12 bytes of
    // room, and come out as 2.
    QByteArray out(in.size() * 2 + 4, '\0');
    char *src = in.data(), *dst = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
    // A character with no byte in the target page makes iconv fail, and the whole text is
    // rejected.
    if (rc == size_t(-1))
        throw std::runtime_error("iconv: no byte in " + name.toStdString() + " for " + text.toStdString());
    // outLeft is the unused room, so the array shrinks to the bytes produced.
    out.resize(out.size() - int(outLeft));
    return out;
}

OldTableWriter::OldTableWriter(const QString &path, std::vector<OldField> fields, int codePage, qint64 expectedRecords)
    : m_path(path), m_fields(std::move(fields)), m_codePage(codePage)
{
    // The static initialiser runs PX_boot once per process, however many writers are made.
    static const bool booted = (PX_boot(), true);
    (void)booted;
    m_px = PX_new();
    const int n = int(m_fields.size());
    // pxlib takes ownership of the field array and the names.
    auto *pxf = static_cast<pxfield_t *>(std::calloc(size_t(n), sizeof(pxfield_t)));
    bool hasMemo = false;
    for (int i = 0; i < n; ++i) {
        const QByteArray name = m_fields[i].name.toLatin1();
        pxf[i].px_fname = static_cast<char *>(std::malloc(size_t(name.size()) + 1));
        std::memcpy(pxf[i].px_fname, name.constData(), size_t(name.size()) + 1);
        pxf[i].px_ftype = pxType(m_fields[i].kind);
        pxf[i].px_flen = byteSize(m_fields[i]);
        // Fields Alpha 10, Short and Date get offsets 0, 10 and 12, and a record size of 16.
        m_offsets.push_back(m_recordSize);
        m_sizes.push_back(pxf[i].px_flen);
        m_recordSize += pxf[i].px_flen;
        hasMemo = hasMemo || m_fields[i].kind == OldKind::Memo;
    }
    if (expectedRecords > 0) {
        // Room for the header and twice the records: a block's unused tail never takes half of it.
        m_buffer.resize(size_t(256 * 1024 + expectedRecords * m_recordSize * 2));
        // The stream writes into m_buffer, which stays in place until close copies it out.
        m_memory = fmemopen(m_buffer.data(), m_buffer.size(), "w+");
        if (!m_memory)
            throw std::runtime_error("no memory for the table " + path.toStdString());
        pxOk(PX_create_fp(m_px, pxf, n, m_memory, pxfFileTypNonIndexDB), "create");
    } else {
        pxOk(PX_create_file(m_px, pxf, n, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), "create");
    }
    pxOk(PX_set_value(m_px, "codepage", float(codePage)), "codepage");
    if (hasMemo) {
        const QFileInfo info(path);
        // The memo suffix follows the table suffix's case: a.db gives a.mb, and A.DB gives A.MB.
        const bool lower = info.suffix() == info.suffix().toLower();
        m_memoPath = info.dir().filePath(info.completeBaseName() + (lower ? QStringLiteral(".mb") : QStringLiteral(".MB")));
        pxOk(PX_set_blob_file(m_px, QFile::encodeName(m_memoPath).constData()), "blob file");
    }
    m_record.resize(size_t(m_recordSize));
}

OldTableWriter::~OldTableWriter() { close(); }

void OldTableWriter::close()
{
    // Closing twice does nothing because m_px is cleared. On the memory path, the stream's end
    // position is the table's size, and only those bytes go to m_path. A failed write throws.
    if (!m_px)
        return;
    PX_close(m_px);
    PX_delete(m_px);
    m_px = nullptr;
    if (m_memory) {
        std::fflush(m_memory);
        std::fseek(m_memory, 0, SEEK_END);
        const long size = std::ftell(m_memory);
        std::fclose(m_memory);
        m_memory = nullptr;
        QFile out(m_path);
        if (size <= 0 || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(m_buffer.data(), size) != size)
            throw std::runtime_error("cannot write " + m_path.toStdString());
        m_buffer = {};
    }
}

void OldTableWriter::add(const QVariantList &row)
{
    if (row.size() != int(m_fields.size()))
        throw std::runtime_error("fixture row has the wrong number of values");
    std::fill(m_record.begin(), m_record.end(), 0);  // blank is all zero bytes
    for (int i = 0; i < row.size(); ++i) {
        const QVariant &v = row[i];
        // A null value leaves its field as zero bytes.
        if (v.isNull())
            continue;
        char *data = m_record.data() + m_offsets[size_t(i)];
        const int len = m_sizes[size_t(i)];
        switch (m_fields[size_t(i)].kind) {
        case OldKind::Alpha: {
            QByteArray bytes = encode(v.toString(), m_codePage);
            // Width is checked after recoding, in code-page bytes against the field's size.
            if (bytes.size() > len)
                throw std::runtime_error("fixture text wider than its field");
            std::memcpy(data, bytes.constData(), size_t(bytes.size()));
            break;
        }
        case OldKind::Short: PX_put_data_short(m_px, data, len, short(v.toInt())); break;
        case OldKind::Long:
        case OldKind::AutoInc: PX_put_data_long(m_px, data, len, v.toInt()); break;
        case OldKind::Number:
        case OldKind::Money: PX_put_data_double(m_px, data, len, v.toDouble()); break;
        // A date is stored as its day count from dayNumber, and a time as milliseconds since
        // midnight.
        case OldKind::Date: PX_put_data_long(m_px, data, len, int(dayNumber(v.toDate()))); break;
        case OldKind::Time: PX_put_data_long(m_px, data, len, v.toTime().msecsSinceStartOfDay()); break;
        case OldKind::Timestamp: {
            const QDateTime t = v.toDateTime();
            // A timestamp is (days × 86400 + seconds of the day) × 1000: day 2 at 00:00:01.5 gives
            // (172800 + 1.5) × 1000 = 172801500.
            PX_put_data_double(m_px, data, len,
                               (double(dayNumber(t.date())) * 86400.0 + t.time().msecsSinceStartOfDay() / 1000.0) * 1000.0);
            break;
        }
        case OldKind::Logical: PX_put_data_byte(m_px, data, len, v.toBool() ? 1 : 0); break;
        case OldKind::Memo: {
            QByteArray bytes = encode(v.toString(), m_codePage);
            // The memo text is recoded like alpha text and handed to pxlib, which fills the
            // record's memo part.
            pxOk(PX_put_data_blob(m_px, data, len, bytes.data(), int(bytes.size())), "memo");
            break;
        }
        }
    }
    pxOk(PX_put_record(m_px, m_record.data()), "record");
}

void OldTableWriter::remove(int record)
{
    // The 0-based index goes to pxlib unchanged.
    pxOk(PX_delete_record(m_px, record), "delete");
}

void setHeaderAutoIncrement(const QString &path, qint32 value)
{
    // Writes value little-endian at offset 0x49 of the header: 258 becomes the bytes 02 01 00 00.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(0x49))
        throw std::runtime_error("cannot patch the header of " + path.toStdString());
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    f.write(bytes, 4);
}

}  // namespace orvelan::fixture
