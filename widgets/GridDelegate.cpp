/*
 * Builds, fills and reads back the cell editors of a grid over a DatasetModel, one kind per
 * column's EditorKind: a line edit, a date editor that can be emptied, an editable pick list, or a
 * lookup combo holding key/text pairs. createEditor builds and sets up the widget, setEditorData
 * loads the stored field value into it (for lookups, the row's key found through keyOfRow), and
 * setModelData compares the editor's value with the stored one and writes only a change through
 * setData. A date editor at its minimum date means no date and is written as a null QVariant. A
 * refused value is remembered so that the same value, committed again from the same editor, is not
 * reported twice.
 */
#include "GridDelegate.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "Messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace orvelan {

namespace {

// The date editor's lowest date stands for "no date" and shows blank.
const QDate kNoDate(100, 1, 1);

// A date editor that can also be emptied: Delete or Backspace over the whole text leaves no date.
class DateEditor : public QDateEdit {
public:
    explicit DateEditor(QWidget *parent) : QDateEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
        // The key is accepted and returns early, so the base class never edits a single section of
        // an already blank or fully selected date; it only sets the minimum date, which shows as
        // the blank special text.
        if (erase && (lineEdit()->selectedText() == lineEdit()->text() || date() == minimumDate())) {
            setDate(minimumDate());
            event->accept();
            return;
        }
        // Digits typed into an empty date start from today's date, day first.
        if (date() == minimumDate() && !event->text().isEmpty() && event->text()[0].isDigit()) {
            setDate(QDate::currentDate());
            // With the day section selected, the base class puts the typed digit into the day of
            // today's date instead of into the blank value.
            setSelectedSection(QDateTimeEdit::DaySection);
        }
        QDateEdit::keyPressEvent(event);
    }
};

// Returns the key-field value behind a lookup column for one model row, or a null QVariant when
// the field has no lookup definition.
QVariant keyOfRow(DatasetModel *model, int modelRow, const QString &lookupField)
{
    Dataset *ds = model->dataset();
    const LookupDef *l = ds->lookupDef(lookupField);
    if (!l)
        return {};
    const int keyColumn = ds->fieldIndex(l->keyField);
    const int row = model->datasetRow(modelRow);
    // A row the model cannot map, or the dataset's current record while it is in Edit state, is
    // read through ds->value() rather than the stored row, so a record being edited shows its
    // present key.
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
        // Only text fields with a positive width cap the length; other kinds or a width of zero
        // leave the line edit unlimited.
        if (def && def->kind == FieldKind::Text && def->width > 0)
            line->setMaxLength(def->width);
        editor = line;
        break;
    }
    case EditorKind::Date: {
        auto *date = new DateEditor(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setMinimumDate(kNoDate);
        date->setSpecialValueText(QStringLiteral(" "));
        editor = date;
        break;
    }
    case EditorKind::PickList: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);  // typed text stays as typed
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
        // If loading the entries throws, the error is shown and the combo is still returned,
        // holding whatever entries were added before the failure.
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
    // The object name is built from the field and the accessible name from the column caption, so
    // each editor can be told apart by field.
    editor->setObjectName(QStringLiteral("editor_") + c.field);
    editor->setAccessibleName(c.caption);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const GridColumn &c = m_model->column(index.column());
    const QVariant v = m_model->fieldValue(index.row(), index.column());
    switch (c.editor) {
    case EditorKind::Text:
        static_cast<QLineEdit *>(editor)->setText(cellText(v));
        break;
    case EditorKind::Date: {
        auto *date = static_cast<QDateEdit *>(editor);
        // Any value that is not a QDate, including a null one, becomes kNoDate and shows blank.
        date->setDate(v.typeId() == QMetaType::QDate ? v.toDate() : kNoDate);
        date->setSelectedSection(QDateTimeEdit::DaySection);
        break;
    }
    case EditorKind::PickList:
        static_cast<QComboBox *>(editor)->setEditText(cellText(v));
        break;
    case EditorKind::Lookup: {
        auto *combo = static_cast<QComboBox *>(editor);
        const QString key = cellText(keyOfRow(m_model, index.row(), c.field));
        int at = -1;
        // The loop compares item data as strings with the row's key; an empty key skips the search
        // entirely.
        for (int i = 0; i < combo->count() && !key.isEmpty(); ++i)
            if (combo->itemData(i).toString() == key) {
                at = i;
                break;
            }
        // With no match, the index stays at -1 and the combo shows no entry, instead of falling
        // back to its first item.
        combo->setCurrentIndex(at);
        break;
    }
    }
}

// Reads the editor's value per kind and writes it only when it differs from what the model holds,
// using runReportingErrors so that a refused write shows an error instead of escaping.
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
        changed = value.toString() != cellText(m_model->fieldValue(index.row(), index.column()));
        break;
    case EditorKind::Date: {
        const QDate d = static_cast<QDateEdit *>(editor)->date();
        // The blank minimum date is stored as a null QVariant, not as a date.
        value = d == kNoDate ? QVariant() : QVariant(d);
        const QVariant old = m_model->fieldValue(index.row(), index.column());
        // Example: old value null and editor blank gives value null, so changed is false; old
        // 01.03.2024 and editor 02.03.2024 compare as dates, so changed is true.
        changed = value.isNull() ? !old.isNull() : old.toDate() != d;
        break;
    }
    case EditorKind::PickList:
        value = static_cast<QComboBox *>(editor)->currentText();
        changed = value.toString() != cellText(m_model->fieldValue(index.row(), index.column()));
        break;
    case EditorKind::Lookup: {
        auto *combo = static_cast<QComboBox *>(editor);
        // A lookup with no entry chosen writes nothing, so the field keeps its old key.
        if (combo->currentIndex() < 0)
            return;
        value = combo->currentData();
        changed = cellText(value) != cellText(keyOfRow(m_model, index.row(), c.field));
        break;
    }
    }
    // A second commit of the same refused value from the same editor is dropped while m_quiet is
    // set; any other value clears m_refused and is judged afresh.
    if (m_refused == editor) {
        if (m_quiet && value == m_refusedValue)
            return;  // refused a moment ago and reported then
        m_refused.clear();  // the editor's text is judged afresh
    }
    if (!changed)
        return;
    m_committing = true;
    // m_committing stays set during setData and any error box it raises, so the nested commit
    // caused by the focus loss returns at the guard above.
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
    // The editor takes the cell's rectangle, and a combo or date editor may grow taller than it:
    // for a 20-pixel row and a size hint of 26, the editor becomes 26 pixels high and overlaps the
    // row below.
    QRect r = option.rect;
    // A combo needs the height of one line of text, whatever the row's height.
    if (qobject_cast<QComboBox *>(editor) || qobject_cast<QDateEdit *>(editor))
        r.setHeight(std::max(r.height(), editor->sizeHint().height()));
    editor->setGeometry(r);
}

}  // namespace orvelan
