/*
 * Builds a checkable list of a column's values and reports the chosen ones through applied(). Row
 * 0 is the "(Все)" item and rows 1 onward hold the offered values in m_values order, so list row i
 * always stands for m_values[i - 1]. Clicking "(Все)" emits an empty list, OK emits the checked
 * values, and Cancel closes without emitting. Each of these paths ends in close().
 */
#include "ValueFilterPopup.h"

#include "DatasetModel.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvelan {

namespace {

// A null matches only another null, even against a value whose text is empty. Two non-null values
// match when cellText gives the same text for both.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.isNull() ? b.isNull() : (!b.isNull() && cellText(a) == cellText(b));
}

// The column's values, and after them each value the filter keeps that none of them matches.
QVariantList offered(const QVariantList &values, const QVariantList &checked)
{
    // Example: values {A, B} and checked {B, C} give {A, B, C}. A repeated C in checked is added
    // once, because the search runs over the growing list.
    QVariantList out = values;
    for (const QVariant &c : checked)
        if (std::none_of(out.begin(), out.end(), [&](const QVariant &v) { return sameValue(v, c); }))
            out << c;
    return out;
}

}  // namespace

ValueFilterPopup::ValueFilterPopup(const QString &caption, const QVariantList &values, const QVariantList &checked,
                                   QWidget *parent)
    : QFrame(parent, Qt::Popup), m_values(offered(values, checked))
{
    setObjectName(QStringLiteral("ValueFilterPopup"));
    // Closing also deletes the popup, so the caller must not use the pointer after applied() or
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(QStringLiteral("Фильтр по столбцу «%1»").arg(caption));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(accessibleName());
    auto *all = new QListWidgetItem(allText(), m_list);
    // The "(Все)" item has no check box, and this role tag is how the click handler tells it apart
    // from value rows.
    all->setData(Qt::UserRole, QStringLiteral("all"));
    for (const QVariant &v : m_values) {
        auto *item = new QListWidgetItem(v.isNull() ? blankText() : cellText(v), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check state is matched with sameValue, as in offered(), so every value that was
        // appended from checked starts out checked.
        const bool on = std::any_of(checked.begin(), checked.end(), [&](const QVariant &c) { return sameValue(v, c); });
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    // "(Все)" clears every check and shows all rows at once.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->data(Qt::UserRole).toString() == QLatin1String("all")) {
            emit applied({});
            close();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        emit applied(checkedValues());
        close();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    resize(260, 280);
}

QVariantList ValueFilterPopup::checkedValues() const
{
    QVariantList out;
    // Starts at 1 to skip "(Все)". The i - 1 index relies on the constructor adding rows in
    // m_values order.
    for (int i = 1; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_values[i - 1];
    return out;
}

}  // namespace orvelan
