/*
 * Creates, fills and reads the in-place cell editors, choosing each by the column's EditorKind and
 * writing through DatasetModel::setData. createEditor holds the dataset's rereads until the editor
 * is destroyed. setModelData writes a value only when it differs from what the cell shows. A
 * refused value is remembered with its editor and cell and a quiet flag, so a second commit of the
 * same value, triggered when the error box takes focus, is not reported twice. The view reads this
 * mark through isRefused and refusedIndex, and resets it with refusalShown and clearRefusal.
 * m_committing guards against re-entry while a write is under way.
 */
#include "GridDelegate.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "DateField.h"
#include "Messages.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace orvelan {

namespace {

// For a lookup column, this returns the key field's value, not the shown text. Like fieldValue, it
// reads the buffer for the inserted row or the row being edited. Without a lookup definition it
// returns an invalid variant.
QVariant keyOfRow(DatasetModel *model, int modelRow, const QString &lookupField)
{
    Dataset *ds = model->dataset();
    const LookupDef *l = ds->lookupDef(lookupField);
    if (!l)
        return {};
    const int keyColumn = ds->fieldIndex(l->keyField);
    const int row = model->datasetRow(modelRow);
    if (row < 0 || (row == ds->recNo() && ds->state() == Dataset::State::Edit))
        return ds->value(keyColumn);
    return ds->rowValue(row, keyColumn);
}

}  // namespace

GridDelegate::GridDelegate(DatasetModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn &c = m_model->column(index.column());
    const FieldDef *def = m_model->dataset()->fieldDef(c.field);
    QWidget *editor = nullptr;
    switch (c.editor) {
    case EditorKind::Text: {
        auto *line = new QLineEdit(parent);
        // Only text fields with a positive width limit the length. Other field kinds in a text
        // editor take any length, and the field judges the value on commit.
        if (def && def->kind == FieldKind::Text && def->width > 0)
            line->setMaxLength(def->width);
        editor = line;
        break;
    }
    case EditorKind::Date: {
        editor = new DateField(parent);
        break;
    }
    case EditorKind::PickList: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);  // typed text stays as typed
        // The lookup combo uses the same drop-down height as the pick list.
        combo->setMaxVisibleItems(kPickListRows);
        combo->addItems(c.pickList);
        if (def && def->width > 0)
            combo->lineEdit()->setMaxLength(def->width);
        editor = combo;
        break;
    }
    case EditorKind::Lookup: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(false);  // typing jumps to a matching entry; only entries are taken
        combo->setMaxVisibleItems(kPickListRows);
        // If the entries fail to load, the error is shown and the combo opens empty. With no index
        // chosen, setModelData then writes nothing.
        try {
            for (const LookupEntry &e : m_model->dataset()->lookupEntries(c.field))
                combo->addItem(e.text, e.key);
        } catch (const std::exception &e) {
            showErrorBox(parent, errorMessage(e));
        }
        editor = combo;
        break;
    }
    }
    editor->setObjectName(QStringLiteral("editor_") + c.field);
    editor->setAccessibleName(c.caption);
    // Rows written elsewhere wait while the editor is open: reading them in would close it.
    Dataset *ds = m_model->dataset();
    ds->holdRereads();
    // The release is tied to the editor's destruction, so it happens however the editor closes:
    // commit, cancel or view reset.
    connect(editor, &QObject::destroyed, ds, [ds] { ds->releaseRereads(); });
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const GridColumn &c = m_model->column(index.column());
    const QVariant v = m_model->fieldValue(index.row(), index.column());
    switch (c.editor) {
    case EditorKind::Text:
        // Text goes through cellText, so the editor starts with exactly what the cell showed, and
        // setModelData can compare against the same text.
        static_cast<QLineEdit *>(editor)->setText(cellText(v));
        break;
    case EditorKind::Date: {
        auto *date = static_cast<DateField *>(editor);
        // A value that is not a QDate, such as a null one, opens the editor with an empty date.
        date->setDate(v.typeId() == QMetaType::QDate ? v.toDate() : QDate());
        date->selectAll();
        break;
    }
    case EditorKind::PickList: {
        auto *combo = static_cast<QComboBox *>(editor);
        combo->setEditText(cellText(v));
        combo->lineEdit()->selectAll();  // the first key typed is the new value's first character
        break;
    }
    case EditorKind::Lookup: {
        auto *combo = static_cast<QComboBox *>(editor);
        const QString key = cellText(keyOfRow(m_model, index.row(), c.field));
        int at = -1;
        // Entries are matched by their key data as text. An empty key, or a key with no entry,
        // leaves index -1, so nothing is selected.
        for (int i = 0; i < combo->count() && !key.isEmpty(); ++i)
            if (combo->itemData(i).toString() == key) {
                at = i;
                break;
            }
        combo->setCurrentIndex(at);
        break;
    }
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // Showing an error takes the focus from the editor, which asks to commit again.
    if (m_committing)
        return;
    const GridColumn &c = m_model->column(index.column());
    QVariant value;
    bool changed = false;
    switch (c.editor) {
    case EditorKind::Text:
        value = static_cast<QLineEdit *>(editor)->text();
        // The comparison is against the cell's text, so retyping the same text writes nothing.
        changed = value.toString() != cellText(m_model->fieldValue(index.row(), index.column()));
        break;
    case EditorKind::Date: {
        // Text that is no date goes to the field as typed, which refuses it naming the column.
        auto *date = static_cast<DateField *>(editor);
        const TypedDate typed = date->typed();
        // An empty editor gives a null value, a valid date gives a QDate, and any other text goes
        // through as a string.
        value = typed.isEmpty() ? QVariant() : typed.isDate() ? QVariant(typed.date) : QVariant(date->text());
        const QVariant old = m_model->fieldValue(index.row(), index.column());
        // When the text is not a date, the edit counts as a change if something was typed or the
        // old value was not null. Clearing a filled cell therefore counts, an empty cell left
        // empty does not, and bad text always reaches the field. When the text is a date, only a
        // different date counts.
        changed = !typed.isDate() ? !typed.isEmpty() || !old.isNull() : old.toDate() != typed.date;
        if (typed.isDate())
            date->showInFull();
        break;
    }
    case EditorKind::PickList:
        value = static_cast<QComboBox *>(editor)->currentText();
        changed = value.toString() != cellText(m_model->fieldValue(index.row(), index.column()));
        break;
    case EditorKind::Lookup: {
        auto *combo = static_cast<QComboBox *>(editor);
        // With no entry chosen, nothing is written.
        if (combo->currentIndex() < 0)
            return;
        value = combo->currentData();
        changed = cellText(value) != cellText(keyOfRow(m_model, index.row(), c.field));
        break;
    }
    }
    if (m_refused == editor) {
        // Only the same editor, with the same value, while the mark is still quiet, is skipped. A
        // new value, or the view's return to the editor, clears the mark and the value is judged
        // again.
        if (m_quiet && value == m_refusedValue)
            return;  // refused a moment ago and reported then
        m_refused.clear();  // the editor's text is judged afresh
    }
    if (!changed)
        return;
    m_committing = true;
    // When the write is refused, runReportingErrors returns false. The editor, cell and value are
    // then recorded, and m_quiet stays true until the view calls refusalShown.
    if (!runReportingErrors(editor, [&] { m_model->setData(index, value, Qt::EditRole); })) {
        m_refused = editor;
        m_refusedIndex = index;
        m_refusedValue = value;
        m_quiet = true;
    }
    m_committing = false;
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    QRect r = option.rect;
    // A combo needs the height of one line of text, whatever the row's height; a date shows
    // whole beside its arrow, over the next cell if its column is narrower.
    if (qobject_cast<QComboBox *>(editor) || qobject_cast<DateField *>(editor))
        r.setHeight(std::max(r.height(), editor->sizeHint().height()));
    // Only a date editor may grow wider than its cell, so its text and arrow stay whole even when
    // it covers part of the next cell.
    if (qobject_cast<DateField *>(editor))
        r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    editor->setGeometry(r);
}

}  // namespace orvelan
