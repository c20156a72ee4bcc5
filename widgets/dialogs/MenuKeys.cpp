/*
 * Binds key sequences to callbacks through QShortcut children of the widget. It also opens a
 * widget's context menu by sending it a keyboard context-menu event at the widget's centre.
 */
#include "MenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QShortcut>
#include <QWidget>

namespace orvelan {

void addKeys(QWidget *widget, const QKeySequence &keys, std::function<void()> run)
{
    auto *shortcut = new QShortcut(keys, widget);
    // WidgetWithChildrenShortcut limits the keys to focus inside this widget, so two widgets can
    // bind the same keys.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, [run = std::move(run)] { run(); });
}

void addMenuKeys(QWidget *widget, std::function<void()> open)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)})
        addKeys(widget, keys, open);
}

void sendKeyboardContextMenu(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    // The local point goes with its global position, so a menu opened from it appears over the
    // widget.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

}  // namespace orvelan
