/*
 * Shows row 0 of a dataset in a one-row, read-only table whose header holds the column titles. The
 * constructor makes a title item and a right-aligned cell per Column, then ties reload to the
 * dataset's state, reset and current-row signals so the cells follow the query. reload finds each
 * field by name, formats it through resultText and also fills each cell's accessible text and the
 * widget's description. fitColumns splits the viewport width among columns without a width, and
 * runs again on each resize.
 */
#include "OneRowResultGrid.h"

#include "Dataset.h"

#include <QHeaderView>
#include <QLocale>
#include <cmath>

namespace orvelan {

QString resultText(const QVariant &value)
{
    // Invalid and null values both show as empty text.
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale = QLocale::system();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return locale.toString(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Doubles holding a whole number print like integers; the bound keeps them under 2^53,
        // where doubles are exact and the conversion to qlonglong cannot overflow. Example:
        // 12345.0 shows as "12,345" in an English locale, 12.5 as "12.50".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return locale.toString(qlonglong(d));
        return locale.toString(d, 'f', 2);
    }
    default:
        return value.toString();
    }
}

OneRowResultGrid::OneRowResultGrid(const QString &objectName, Dataset *query, std::vector<Column> columns,
                                   QWidget *parent)
    : QTableWidget(1, int(columns.size()), parent), m_query(query), m_columns(std::move(columns))
{
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The header and the single row share one height, a text line plus 6 px, which fittingHeight
    // adds up.
    const int rowHeight = fontMetrics().height() + 6;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(rowHeight);
    // Borderless on the light face colour of three-dimensional controls.
    QPalette pal = palette();
    // Base takes the Button colour so the cells share the controls' face colour.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);
    for (int c = 0; c < columnCount(); ++c) {
        auto *title = new QTableWidgetItem(m_columns[size_t(c)].title);
        title->setTextAlignment(Qt::AlignCenter);
        setHorizontalHeaderItem(c, title);
        auto *cell = new QTableWidgetItem();
        // Only enabled: the cells can be neither selected nor edited.
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(0, c, cell);
    }
    // Each of these signals can change what row 0 holds or whether it exists, so each reloads
    // every cell.
    for (auto signal : {&Dataset::stateChanged, &Dataset::rowsReset, &Dataset::currentChanged})
        connect(query, signal, this, &OneRowResultGrid::reload);
    fitColumns();
    reload();
}

int OneRowResultGrid::fittingHeight() const
{
    return horizontalHeader()->height() + verticalHeader()->defaultSectionSize() + 2 * frameWidth();
}

QString OneRowResultGrid::text(int column) const
{
    const QTableWidgetItem *cell = item(0, column);
    return cell ? cell->text() : QString();
}

QString OneRowResultGrid::spokenText() const
{
    QStringList parts;
    for (int c = 0; c < columnCount(); ++c)
        parts << QStringLiteral("%1: %2").arg(m_columns[size_t(c)].title, text(c).isEmpty() ? QStringLiteral("пусто") : text(c));
    return parts.join(QStringLiteral(", "));
}

void OneRowResultGrid::reload()
{
    for (int c = 0; c < columnCount(); ++c) {
        QString shown;
        try {
            // Only row 0 is read, and only while the query is open and has rows; otherwise the
            // cell is set empty.
            if (m_query->isActive() && m_query->recordCount() > 0) {
                const int field = m_query->fieldIndex(m_columns[size_t(c)].field);
                // A field name not in the result leaves its column empty instead of failing.
                if (field >= 0)
                    shown = resultText(m_query->rowValue(0, field));
            }
        } catch (const std::exception &) {
            shown.clear();  // an unreadable result shows empty; the action that ran it reports it
        }
        item(0, c)->setText(shown);
        // Each cell is also read aloud as its title with its value.
        item(0, c)->setData(Qt::AccessibleTextRole, QStringLiteral("%1: %2").arg(m_columns[size_t(c)].title, shown));
    }
    setAccessibleDescription(spokenText());
}

void OneRowResultGrid::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void OneRowResultGrid::fitColumns()
{
    // Columns without a width share what the fixed ones leave, the last taking the remainder.
    int fixed = 0, shared = 0;
    for (const Column &c : m_columns)
        c.width > 0 ? fixed += c.width : ++shared;
    // When the fixed widths exceed the viewport, rest is 0 and the shared columns get no width.
    const int rest = std::max(0, viewport()->width() - fixed);
    int given = 0, seen = 0;
    for (int c = 0; c < columnCount(); ++c) {
        int w = m_columns[size_t(c)].width;
        if (w <= 0) {
            // Each shared column gets rest / shared and the last takes rest - given, so the
            // rounding remainder is not lost; rest 100 over three gives 33, 33, 34. With shared 0
            // this branch never runs, so nothing divides by zero.
            w = ++seen == shared ? rest - given : rest / shared;
            given += w;
        }
        setColumnWidth(c, w);
    }
}

}  // namespace orvelan
