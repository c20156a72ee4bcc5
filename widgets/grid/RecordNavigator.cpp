/*
 * Builds a row of ten tool buttons from the kButtons table, each labelled by a glyph with its hint
 * as tooltip and accessible name, and sends each click through press. updateButtons derives every
 * button's enabled state from the dataset's state and position. It is tied to the dataset's state,
 * current-row, reset and buffer signals, so the bar follows changes made elsewhere. press first
 * has a focused grid over the same dataset commit its open edit and asks before a delete. It then
 * runs the matching dataset command with errors reported, and updates the buttons.
 */
#include "RecordNavigator.h"

#include "DataGrid.h"
#include "DataSource.h"
#include "Dataset.h"
#include "Messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace orvelan {

namespace {
// kButtons rows follow the Button enum's order, since the constructor indexes the table with the
// same number it passes to press.
struct ButtonText {
    const char *glyph;
    const char *name;
    const char *hint;
};
// Glyphs that every font with Cyrillic also has, so no icon theme is needed.
constexpr ButtonText kButtons[RecordNavigator::ButtonCount] = {
    {"|◀", "first", "Первая запись"},
    {"◀", "prior", "Предыдущая запись"},
    {"▶", "next", "Следующая запись"},
    {"▶|", "last", "Последняя запись"},
    {"+", "insert", "Добавить запись"},
    {"−", "delete", "Удалить запись"},
    {"▲", "edit", "Изменить запись"},
    {"✓", "post", "Сохранить изменения"},
    {"✕", "cancel", "Отменить изменения"},
    {"↻", "refresh", "Обновить данные"},
};
}  // namespace

RecordNavigator::RecordNavigator(const QString &name, DataSource *source, QWidget *parent)
    : QWidget(parent), m_source(source)
{
    setObjectName(name);
    setAccessibleName(QStringLiteral("Навигатор записей"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int b = 0; b < ButtonCount; ++b) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kButtons[b].name));
        button->setText(QString::fromUtf8(kButtons[b].glyph));
        button->setToolTip(QString::fromUtf8(kButtons[b].hint));
        button->setAccessibleName(QString::fromUtf8(kButtons[b].hint));
        // Buttons stretch to share the bar's width and its fixed height.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumSize(12, 12);  // the bar fits a narrow pane
        button->setAutoRaise(false);
        layout->addWidget(button);
        m_buttons[size_t(b)] = button;
        // b is captured by value so each lambda keeps its own button.
        connect(button, &QToolButton::clicked, this, [this, b] { press(Button(b)); });
    }
    Dataset *ds = source->dataset();
    for (auto signal : {&Dataset::stateChanged, &Dataset::currentChanged, &Dataset::rowsReset, &Dataset::bufferChanged})
        connect(ds, signal, this, &RecordNavigator::updateButtons);
    updateButtons();
}

void RecordNavigator::updateButtons()
{
    Dataset *ds = m_source->dataset();
    const bool active = ds && ds->isActive();
    // Every button starts disabled, so a closed or missing dataset leaves all of them off.
    bool at[ButtonCount] = {};
    if (active) {
        const bool editing = ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert;
        const bool canModify = ds->canModify();
        bool empty = true, first = true, last = true;
        // If a position query throws, the defaults (empty, at first and at last) leave navigation
        // and Delete disabled.
        try {
            empty = ds->isEmpty();
            first = ds->isFirst();
            last = ds->isLast();
        } catch (const std::exception &) {
        }
        at[First] = at[Prior] = !first;
        at[Next] = at[Last] = !last;
        // Refresh also needs canModify, not only an open dataset.
        at[Insert] = at[Refresh] = canModify;
        at[Delete] = canModify && !empty;
        // Edit is off while editing or inserting, when Post and Cancel are on instead.
        at[Edit] = canModify && !editing;
        at[Post] = at[Cancel] = editing;
    }
    for (int b = 0; b < ButtonCount; ++b)
        m_buttons[size_t(b)]->setEnabled(at[b]);
}

void RecordNavigator::press(Button b)
{
    Dataset *ds = m_source->dataset();
    // A disabled button does nothing, also when press is called in code, since the state from the
    // last updateButtons is checked.
    if (!ds || !m_buttons[size_t(b)]->isEnabled())
        return;
    // A value still open in a cell editor of a grid over this table belongs to the row the
    // command acts on: it is taken first, and a refused one stops the command.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *grid = qobject_cast<DataGrid *>(w)) {
            // Only the nearest grid among the focus widget's parents counts; a grid over another
            // dataset ends the search without committing.
            if (grid->dataset() == ds && !grid->commitEdit())
                return;
            break;
        }
    // A declined confirmation returns before any dataset call.
    if (b == Delete && !confirmDelete(this))
        return;
    runReportingErrors(this, [&] {
        switch (b) {
        case First: ds->first(); break;
        case Prior: ds->prior(); break;
        case Next: ds->next(); break;
        case Last: ds->last(); break;
        case Insert: ds->insert(); break;
        case Delete: ds->deleteRecord(); break;
        case Edit: ds->edit(); break;
        case Post: ds->post(); break;
        case Cancel: ds->cancel(); break;
        case Refresh: ds->refresh(); break;
        case ButtonCount: break;
        }
    });
    // Buttons are updated even when the command sent no signal, such as after a failed command.
    updateButtons();
}

}  // namespace orvelan
