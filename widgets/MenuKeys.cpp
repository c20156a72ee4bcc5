/*
 * Gives a widget keyboard access to its context menu. The Menu key or Shift+F10 runs a callback,
 * and sendKeyboardContextMenu sends a keyboard-reason context-menu event at the widget's centre.
 */
#include "MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

namespace orvelan {

void addMenuKeys(QWidget *widget, std::function<void()> open)
{
    auto *action = new QAction(QStringLiteral("Меню"), widget);
    action->setObjectName(QStringLiteral("menuKeys"));
    action->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    // The keys only act while focus is in the widget or one of its children.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(action, &QAction::triggered, widget, [open = std::move(open)] { open(); });
    widget->addAction(action);
}

void sendKeyboardContextMenu(QWidget *widget)
{
    const QPoint at = widget->rect().center();
    // The Keyboard reason lets the handler tell this event apart from a mouse click.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

}  // namespace orvelan
