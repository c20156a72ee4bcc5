// Moving the cursor over the view, and following a master's cursor.
#include "Dataset.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "Transactions.h"

#include <algorithm>
#include <memory>

namespace orvelan {

void Dataset::clearBuffer()
{
    m_rec = -1;
    m_key = 0;
    m_buffer.assign(m_columns.size(), QVariant());
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
}

// Stands on a row of the view. Its page is read first: when that fails the cursor, its key
// and its buffer stay as they were.
void Dataset::standOn(int row)
{
    const RowData *r = rowAtIndex(row);
    if (!r)
        throw EngineError(QStringLiteral("Нет записи с номером %1").arg(row + 1));
    m_rec = row;
    m_key = r->key;
    if (r->gone)
        m_buffer.assign(m_columns.size(), QVariant());  // deleted by another program meanwhile
    else
        m_buffer = r->values;
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
}

void Dataset::mastersDetailsCheck()
{
    for (Dataset *d : m_details)
        if (d->isActive()) {
            d->mastersDetailsCheck();
            d->checkBrowseMode();
        }
}

void Dataset::afterMove()
{
    emit currentChanged();
    for (Dataset *d : m_details)
        d->followMaster();
}

void Dataset::moveTo(int row)
{
    requireActive();
    checkBrowseMode();
    const int count = viewCount();
    row = std::clamp(row, count > 0 ? 0 : -1, count - 1);
    if (row == m_rec && m_state == State::Browse)
        return;
    mastersDetailsCheck();
    if (row < 0)
        clearBuffer();
    else
        standOn(row);
    afterMove();
}

qint64 Dataset::rowKey(int row)
{
    if (row < 0 || row >= viewCount())
        return 0;
    return m_isMaterialized ? m_materialized[size_t(row)].key : m_view.keyAt(row);
}

void Dataset::moveToKey(qint64 key)
{
    requireActive();
    checkBrowseMode();
    const int pos = key ? positionOfKey(key) : -1;
    if (pos >= 0)
        moveTo(pos);
}

void Dataset::first() { moveTo(0); }
void Dataset::prior() { moveTo(std::max(m_rec - 1, 0)); }
void Dataset::next() { moveTo(m_rec + 1); }
void Dataset::last() { moveTo(viewCount() - 1); }

bool Dataset::isLast() { return m_rec >= viewCount() - 1; }

void Dataset::followMaster()
{
    if (!isActive())
        return;
    const QVariant link = linkValue();
    if (sameFieldValue(link, m_link))
        return;
    checkBrowseMode();
    const QVariant before = m_link;
    m_link = link;
    try {
        buildView();
    } catch (...) {
        m_link = before;
        throw;
    }
    standOnNewView(viewCount() > 0 ? 0 : -1);
}

// Reads the view again and finds the current row by key; when it is gone the cursor goes to
// the first row, or stays at its place. When the view cannot be read, `undo` puts back what
// was changed before and nothing else changes.
void Dataset::reloadKeepingCurrent(bool firstIfGone, const std::function<void()> &undo)
{
    const qint64 key = m_key;
    const int place = m_rec;
    int pos = -1;
    {
        // The keys and the page the cursor lands on are read at one moment.
        std::unique_ptr<ReadTransaction> moment;
        try {
            if (!m_isMaterialized)
                moment = std::make_unique<ReadTransaction>(*m_db);
            buildView();
        } catch (...) {
            if (undo)
                undo();
            throw;
        }
        pos = key ? positionOfKey(key) : -1;
        if (pos < 0)
            pos = firstIfGone ? (viewCount() > 0 ? 0 : -1) : std::min(place, viewCount() - 1);
        if (pos < 0 && viewCount() > 0)
            pos = 0;
        try {
            if (pos >= 0)
                rowAtIndex(pos);
        } catch (const EngineError &) {
            // Reported as the cursor stands on the row, once everyone knows the view changed.
        }
    }
    standOnNewView(pos);
}

// After the view was read again: the cursor on `pos` (-1: none), the grids told. A row that
// cannot be read is reported only once everyone knows the view changed.
void Dataset::standOnNewView(int pos)
{
    clearBuffer();
    QString failure;
    try {
        if (pos >= 0)
            standOn(pos);
    } catch (const EngineError &e) {
        failure = e.message();
    }
    emit rowsReset();
    afterMove();
    if (!failure.isEmpty())
        throw EngineError(failure);
}

}  // namespace orvelan
