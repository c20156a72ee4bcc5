/*
 * A plain text box bound to one field of a data source's dataset. reload reads the field and
 * whether the box may be typed in, whenever the dataset changes state, moves its current record or
 * resets its rows, and when its master changes state or resets. onTextChanged writes each change
 * straight into the record, calling edit first when browsing. Two flags stop the two directions
 * from feeding each other: m_loading marks reload's own setPlainText so it is not written back,
 * and m_writing stops the dataset's signals raised during that write from reloading over the text
 * being typed.
 */
#include "MemoField.h"

#include "DataSource.h"
#include "Dataset.h"
#include "Messages.h"

#include <QKeyEvent>

namespace orvelan {

MemoField::MemoField(const QString &objectName, DataSource *source, const QString &field, QWidget *parent)
    : QPlainTextEdit(parent), m_source(source), m_field(field)
{
    setObjectName(objectName);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    Dataset *ds = source->dataset();
    for (auto signal : {&Dataset::stateChanged, &Dataset::currentChanged, &Dataset::rowsReset})
        connect(ds, signal, this, &MemoField::reload);
    if (Dataset *master = ds->masterSource())
        for (auto signal : {&Dataset::stateChanged, &Dataset::rowsReset})
            connect(master, signal, this, &MemoField::reload);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoField::onTextChanged);
    reload();
}

MemoField::~MemoField()
{
    // The text document goes with the box; its last change is nothing to store.
    disconnect(this, &QPlainTextEdit::textChanged, this, &MemoField::onTextChanged);
}

void MemoField::reload()
{
    // A dataset signal raised by this box's own write must not replace the text being typed.
    if (m_writing)
        return;
    // Once the data source is gone, the QPointer reads null and the box shows empty and read-only.
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    QString text;
    bool writable = false;
    try {
        if (ds && ds->isActive()) {
            const bool editing = ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert;
            // An empty set in browse state has no record to read; in Edit or Insert the record
            // buffer is read even on an empty set.
            if (editing || !ds->isEmpty())
                text = ds->value(m_field).toString();
            Dataset *master = ds->masterSource();
            // For example, a master that is active but empty leaves the box read-only.
            writable = ds->canModify() && (!master || (master->isActive() && !master->isEmpty()));
        }
    } catch (const std::exception &) {
        text.clear();  // an unreadable note shows empty; the action that failed reports it
    }
    setReadOnly(!writable);
    // Unchanged text is not set again, which would reset the cursor and undo history on every
    // dataset signal.
    if (text != toPlainText()) {
        m_loading = true;
        setPlainText(text);
        m_loading = false;
    }
}

void MemoField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    if (ds && ds->isActive() && (ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert))
        runReportingErrors(this, [ds] { ds->cancel(); });
    reload();
}

void MemoField::onTextChanged()
{
    if (m_loading || m_writing || !m_source)
        return;
    Dataset *ds = m_source->dataset();
    if (!ds || !ds->isActive())
        return;
    m_writing = true;
    const bool ok = runReportingErrors(this, [&] {
        if (ds->state() == Dataset::State::Browse)
            ds->edit();  // on an empty set this starts a new record
        ds->setValue(m_field, toPlainText());
    });
    m_writing = false;
    // After a failed write the box shows what the record really holds.
    if (!ok)
        reload();
}

}  // namespace orvelan
