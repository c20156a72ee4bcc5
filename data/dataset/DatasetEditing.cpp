// Inserting, editing, posting and deleting rows, and the events around them.
#include "Dataset.h"
#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "LocalWrites.h"
#include "Transactions.h"

#include <QTimer>
#include <algorithm>

namespace orvelan {

void Dataset::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (s == State::Browse)
        readWhatWaited();
    emit stateChanged();
}

void Dataset::fire(const std::vector<Handler> &handlers)
{
    for (const Handler &h : handlers)
        h(*this);
}

void Dataset::insert()
{
    requireWritable("добавление");
    checkBrowseMode();
    mastersDetailsCheck();
    m_insertReturnRow = m_rec;
    m_buffer.assign(m_columns.size(), QVariant());
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    m_key = 0;
    if (m_master) {
        const int link = fieldIndex(m_linkField);
        m_buffer[size_t(link)] = m_link;
        m_changed[size_t(link)] = true;
    }
    setState(State::Insert);
    afterMove();
}

void Dataset::edit()
{
    requireWritable("изменение");
    if (m_state != State::Browse)
        return;
    if (m_rec < 0) {
        insert();
        return;
    }
    m_changed.assign(m_columns.size(), false);
    m_modified = false;
    m_asRead = m_buffer;
    setState(State::Edit);
}

void Dataset::checkBrowseMode()
{
    if (m_state == State::Edit || (m_state == State::Insert && m_modified))
        post();
    else if (m_state == State::Insert)
        cancel();
}

// The INSERT of a new row or the UPDATE of the fields changed, with its values.
QString Dataset::writeSql(bool inserting, std::vector<QVariant> &binds) const
{
    QStringList names, values;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        if (c.lookup >= 0 || c.def.kind == FieldKind::AutoInc || !m_changed[i])
            continue;
        names << quoteIdent(c.name);
        binds.push_back(toStorage(c.def, m_buffer[i]));
        values << QStringLiteral("?%1").arg(binds.size());
    }
    const QString table = quoteIdent(m_tableSql);
    if (inserting)  // the server hands the new key back with the insert
        return (names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, names.join(QLatin1String(", ")), values.join(QLatin1String(", ")))) +
               m_db->dialect().returningKey();
    QStringList sets;
    for (int i = 0; i < names.size(); ++i)
        sets << names[i] + QStringLiteral(" = ") + values[i];
    binds.push_back(m_key);
    return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3").arg(table, sets.join(QLatin1String(", "))).arg(binds.size());
}

void Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const bool inserting = m_state == State::Insert;
    if (!inserting && !m_modified) {  // nothing changed: nothing is written and no event fires
        setState(State::Browse);
        return;
    }
    std::vector<QVariant> binds;
    Statement st(*m_db, writeSql(inserting, binds));
    for (size_t i = 0; i < binds.size(); ++i)
        st.bind(int(i) + 1, binds[i]);
    if (inserting) {
        st.step();  // a refusal throws here and leaves the buffer and state as they were
    } else {
        WriteTransaction transaction(*m_db);
        if (!m_overwriting)
            requireUnchangedElsewhere(m_asRead, false);
        st.step();
        if (m_db->changes() == 0)
            throw EngineError(QStringLiteral("Запись не сохранена: её удалили на другом рабочем месте, пока она "
                                             "изменялась. Отмените изменения"));
        transaction.commit();
    }

    // The row is stored: from here on the post has happened, whatever follows.
    const qint64 key = inserting ? m_db->lastInsertId() : m_key;
    const std::vector<QVariant> written = m_buffer;
    m_db->localWrites()->noteWritten(m_tableSql, this);
    const int oldPos = inserting ? -1 : m_rec >= 0 && m_rec < m_view.size() && m_view.keyAt(m_rec) == key ? m_rec : positionOfKey(key);
    m_state = State::Browse;
    readWhatWaited();
    m_modified = false;
    m_changed.assign(m_columns.size(), false);
    m_count = -1;
    // Browsing again, the cursor still where the edit began: a grid drops its row of the new
    // record and stays in step with the dataset before the row moves to its place.
    emit stateChanged();
    m_key = key;
    QString rereadFailure;
    try {
        const int pos = placeInView(key, oldPos);
        if (pos >= 0 || oldPos >= 0)
            m_view.move(oldPos, pos, key);
        if (pos >= 0) {
            standOn(pos);
        } else {  // the row left the view: the cursor goes to the row now at its place
            const int count = viewCount();
            const int at = count > 0 ? std::clamp(inserting ? m_insertReturnRow : oldPos, 0, count - 1) : -1;
            clearBuffer();
            if (at >= 0)
                standOn(at);
        }
    } catch (const EngineError &e) {
        // The cursor stands on the stored row by its key, showing what was written.
        if (positionOfKey(key) < 0)
            m_view.move(-1, std::clamp(inserting ? m_insertReturnRow : oldPos, 0, m_view.size()), key);
        m_rec = positionOfKey(key);
        m_key = key;
        m_buffer = written;
        m_changed.assign(m_columns.size(), false);
        m_modified = false;
        rereadFailure = e.message();
    }
    emit rowsReset();
    afterMove();
    fire(m_afterPost);
    if (!rereadFailure.isEmpty())
        throw EngineError(QStringLiteral("Запись сохранена, но прочитать её снова не удалось: %1").arg(rereadFailure));
}

void Dataset::cancel()
{
    if (m_state == State::Browse || m_state == State::Inactive)
        return;
    const bool inserting = m_state == State::Insert;
    if (inserting)
        m_rec = m_insertReturnRow;
    setState(State::Browse);
    const int row = std::min(m_rec, viewCount() - 1);
    clearBuffer();
    if (row >= 0)
        standOn(row);
    if (inserting)
        afterMove();
    else
        emit currentChanged();
}

void Dataset::deleteRecord()
{
    requireWritable("удаление");
    if (m_state == State::Insert) {  // a row never posted is only abandoned
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_rec < 0)
        throw EngineError(QStringLiteral("Нет записи для удаления"));
    mastersDetailsCheck();
    fire(m_beforeDelete);
    if (!isActive() || m_rec < 0)
        return;
    {
        // The row goes only as it was read here: changed elsewhere meanwhile, the user decides.
        const std::vector<QVariant> asRead = m_buffer;
        WriteTransaction transaction(*m_db);
        if (!m_overwriting)
            requireUnchangedElsewhere(asRead, true);
        Statement st(*m_db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoteIdent(m_tableSql)));
        st.bind(1, m_key);
        st.step();
        transaction.commit();
    }
    m_db->localWrites()->noteWritten(m_tableSql, this);
    const int pos = m_view.keyAt(m_rec) == m_key ? m_rec : positionOfKey(m_key);
    if (pos >= 0)
        m_view.move(pos, -1, m_key);
    m_count = -1;
    const int row = std::min(std::max(pos, 0), viewCount() - 1);
    // The row is gone whether or not the one now in its place can be read: AfterDelete fires
    // either way, before a failure to read is reported.
    try {
        standOnNewView(row);
    } catch (...) {
        fire(m_afterDelete);
        throw;
    }
    fire(m_afterDelete);
}

void Dataset::refresh()
{
    requireActive();
    checkBrowseMode();
    if (m_isMaterialized) {
        emit rowsReset();
        return;
    }
    reloadKeepingCurrent(false);
}

}  // namespace orvelan
