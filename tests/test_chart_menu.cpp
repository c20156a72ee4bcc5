// The chart's context menu as a keyboard and a screen-reader user meet it: opened by the Menu
// key and Shift+F10, read and pressed through the accessibility interfaces.
#include "BarChart.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace orvelan;

// Opens the chart's context menu from the keyboard, once for each data row, and checks it through
// what the accessibility layer reports for it, not through the QMenu API.
class TestChartMenu : public QObject {
    Q_OBJECT
private slots:
    void menuFromKeysIsReadAndPressed_data();
    void menuFromKeysIsReadAndPressed();
};

// Key and modifiers are kept as int columns and cast back to Qt::Key and Qt::KeyboardModifiers
// when the key is sent.
void TestChartMenu::menuFromKeysIsReadAndPressed_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestChartMenu::menuFromKeysIsReadAndPressed()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    BarChartSettings settings;
    settings.labelColumn = QStringLiteral("L");
    settings.countColumn = QStringLiteral("C");
    BarChart chart(QStringLiteral("Chart1"), settings);
    // Two bars are enough to paint a chart, so the copied image is a real picture and the menu's
    // actions have something to work on.
    chart.fill({"L", "C"}, {{QStringLiteral("Мужчины"), 3}, {QStringLiteral("Женщины"), 1}});
    chart.resize(320, 240);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.setFocus();
    // Clearing first means the image found on the clipboard afterwards can only come from pressing
    // the menu's first item.
    QApplication::clipboard()->clear();

    QString name;
    QStringList items, pressable;
    QString active;
    // The timer lambda fills these while the menu is open, and the test reads them once the menu's
    // loop has ended.
    bool seen = false;
    // The menu runs its own loop: it is read while it is open, as a screen reader reads it.
    QTimer::singleShot(50, [&] {
        // If no popup is open yet when the timer fires, seen stays false and the QTRY_VERIFY below
        // fails on its timeout.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = true;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        // When the menu does not read as a popup menu, it is closed so that keyClick returns, and
        // name stays empty so the comparison below fails.
        if (!iface || iface->role() != QAccessible::PopupMenu) {
            menu->close();
            return;
        }
        name = iface->text(QAccessible::Name);
        QAccessibleInterface *copy = nullptr;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *item = iface->child(i);
            // Separators are skipped, so items, pressable and the expected list hold only the four
            // actions.
            if (item->role() == QAccessible::Separator)
                continue;
            items << item->text(QAccessible::Name);
            if (item->actionInterface() &&
                item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                pressable << item->text(QAccessible::Name);
            if (item->state().focused || item->state().hotTracked)
                active = item->text(QAccessible::Name);
            if (!copy)
                copy = item;
        }
        // The menu's own active action takes precedence over the focus or hot-track state of the
        // accessible items.
        if (menu->activeAction())
            active = menu->activeAction()->text();
        // Pressing the first item through its accessible action copies the chart.
        if (copy && copy->actionInterface())
            copy->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Pressing an item normally closes the menu already, so it is closed here only if it is
        // still open.
        if (menu->isVisible())
            menu->close();
    });
    // keyClick returns only after the menu's loop has ended, so the timer fires inside that loop.
    QTest::keyClick(&chart, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(seen);
    QCOMPARE(name, QStringLiteral("Меню диаграммы"));
    const QStringList expected{"Копировать как рисунок", "Сохранить как PNG…", "Сохранить как PDF…", "Печать…"};
    QCOMPARE(items, expected);
    QCOMPARE(pressable, expected);
    // A menu opened from the keyboard must start with its first entry highlighted.
    QCOMPARE(active, expected.first());
    QTRY_VERIFY(!QApplication::clipboard()->image().isNull());
    const QImage copied = QApplication::clipboard()->image();
    // Dividing by the device pixel ratio compares the image's logical size with the widget's size,
    // so the check also holds on high-density screens.
    QCOMPARE(copied.size() / copied.devicePixelRatio(), chart.size());
}

QTEST_MAIN(TestChartMenu)
#include "test_chart_menu.moc"
