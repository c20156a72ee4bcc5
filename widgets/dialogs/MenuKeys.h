#pragma once

#include <functional>

class QKeySequence;
class QWidget;

namespace orvelan {

// Runs a command on keys pressed while the widget or a child of it has focus. A shortcut, not an
// action: the menus stay free of key hints, as the program's menus are.
void addKeys(QWidget *widget, const QKeySequence &keys, std::function<void()> run);

// Opens a widget's context menu from the keyboard: the Menu key and Shift+F10, while the widget
// or a child of it has focus. Platforms that turn the Menu key into a context-menu event of
// their own do not open it twice: the shortcut takes the key first.
void addMenuKeys(QWidget *widget, std::function<void()> open);

// Sends a widget the context-menu event the keyboard asks for, at its centre.
void sendKeyboardContextMenu(QWidget *widget);

}  // namespace orvelan
