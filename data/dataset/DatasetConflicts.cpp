// No lost update: a post or delete writes only a row nobody changed since it was read. The
// stored row is read again inside the transaction that writes (on the server with FOR UPDATE,
// on a file under SQLite's write lock), compared field by field with the row as it was read, and
// the write goes on only when they agree. No lock is held while somebody types.
#include "Dataset.h"
#include "Database.h"
#include "FieldValue.h"
#include "RowConflict.h"

namespace orvelan {

namespace {

// Formats a value for a conflict message. A null or invalid value gives a fixed word, a date gives
// day.month.year, and anything else gives its text. The result is put in guillemets and cut to 60
// characters plus an ellipsis, so a 75-character text shows its first 60.
QString shown(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("пусто");
    const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : v.toString();
    return QStringLiteral("«%1»").arg(text.size() > 60 ? text.left(60) + QStringLiteral("…") : text);
}

// The first line of the message depends on whether a post or a delete was refused. Each difference
// then adds one line with the field's label, the value here and the value there.
QString conflictMessage(RowConflict::Action action, const std::vector<RowConflict::Difference> &differences)
{
    QStringList lines{action == RowConflict::Action::Post
                          ? QStringLiteral("Запись изменена на другом рабочем месте, пока она изменялась здесь; ничего не записано.")
                          : QStringLiteral("Запись изменена на другом рабочем месте; она не удалена.")};
    for (const RowConflict::Difference &d : differences)
        lines << QStringLiteral("%1: здесь %2, там %3").arg(d.label, shown(d.here), shown(d.there));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The EngineError base is initialized before the members, so the message reads `differences`
// before the move empties it.
RowConflict::RowConflict(Dataset *dataset, Action action, std::vector<Difference> differences)
    : EngineError(conflictMessage(action, differences)), m_dataset(dataset), m_action(action),
      m_differences(std::move(differences))
{
}

// Labels are keyed by the field name in capitals, so the name's case does not matter. An empty
// label makes fieldLabel fall back to the name.
void Dataset::setFieldLabel(const QString &field, const QString &label) { m_labels[field.toUpper()] = label; }

QString Dataset::fieldLabel(int column) const
{
    const QString name = fieldName(column);
    const auto it = m_labels.find(name.toUpper());
    return it != m_labels.end() && !it->second.isEmpty() ? it->second : name;
}

// Only stored columns (lookup < 0) are read back. `stored[j]` maps the j-th selected column to its
// buffer column: with columns A, lookup L and B, stored is {0, 2}.
void Dataset::requireUnchangedElsewhere(const std::vector<QVariant> &asRead, bool deleting)
{
    std::vector<size_t> stored;
    QStringList names;
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].lookup < 0) {
            stored.push_back(i);
            names << quoteIdent(m_columns[i].name);
        }
    Statement st(*m_db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1%3")
                            .arg(names.join(QLatin1String(", ")), quoteIdent(m_tableSql),
                                 m_db->onServer() ? QStringLiteral(" FOR UPDATE") : QString()));
    st.bind(1, m_key);
    // A missing rowid means another user deleted the row. This raises a plain EngineError, since
    // there is no stored row to compare.
    if (!st.step())
        throw EngineError(deleting ? QStringLiteral("Запись уже удалена на другом рабочем месте")
                                   : QStringLiteral("Запись не сохранена: её удалили на другом рабочем месте, пока она "
                                                    "изменялась. Отмените изменения"));
    std::vector<RowConflict::Difference> differences;
    for (size_t j = 0; j < stored.size(); ++j) {
        const size_t i = stored[j];
        const QVariant now = fromStorage(m_columns[i].def, st.column(int(j)));
        const QVariant was = i < asRead.size() ? asRead[i] : QVariant();
        // Two nulls count as equal, but a null against a non-null never does. So a blank field
        // that was filled elsewhere is a conflict.
        const bool same = (now.isNull() && was.isNull()) || (!now.isNull() && !was.isNull() && now == was);
        if (!same) {
            // For a post, a field the user typed shows the typed value as "here". Any other field
            // shows the value as it was read.
            const bool typed = !deleting && i < m_changed.size() && m_changed[i];
            differences.push_back({fieldLabel(int(i)), typed ? m_buffer[i] : was, now});
        }
    }
    if (!differences.empty())
        throw RowConflict(this, deleting ? RowConflict::Action::Delete : RowConflict::Action::Post, std::move(differences));
}

// The flag covers only this one post: it is cleared whether post returns or throws.
void Dataset::postOverwriting()
{
    m_overwriting = true;
    try {
        post();
    } catch (...) {
        m_overwriting = false;
        throw;
    }
    m_overwriting = false;
}

// The flag covers only this one delete, whether deleteRecord returns or throws.
void Dataset::deleteOverwriting()
{
    m_overwriting = true;
    try {
        deleteRecord();
    } catch (...) {
        m_overwriting = false;
        throw;
    }
    m_overwriting = false;
}

// Drops the typing first, then reads the view again, so the buffer holds the row as it is stored
// now.
void Dataset::takeStoredRow()
{
    cancel();
    refresh();
}

}  // namespace orvelan
