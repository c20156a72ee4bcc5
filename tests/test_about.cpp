// The About window: its text exactly as the department wrote it, its places and hover labels.
#include "AboutWindow.h"
#include "HoverLabel.h"

#include <QLabel>
#include <QTest>
#include <memory>

using namespace orvelan;

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void textAndPlaces();
    void hoverLabelsChangeColourUnderTheMouse();
};

// Checks the window's fixed size, title, white background and border pixels, then each label's
// text, position, font size and colour.
void TestAbout::textAndPlaces()
{
    TForm12 f;
    f.show();
    QTest::qWait(15);
    QCOMPARE(f.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(f.size(), QSize(329, 269));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.palette().color(QPalette::Window), QColor(Qt::white));
    // The grab is sampled at chosen pixels: the panel inside must be white, while the two outer
    // pixel columns and the bottom-right corner must be the palette's Dark colour.
    const QImage shot = f.grab().toImage();
    const QRgb white = QColor(Qt::white).rgb(), shadow = f.palette().color(QPalette::Dark).rgb();
    QCOMPARE(shot.pixel(160, 80), white);  // the flat white panel
    QCOMPARE(shot.pixel(0, 130), shadow);  // its 2 px border in the button-shadow colour
    QCOMPARE(shot.pixel(1, 130), shadow);
    QCOMPARE(shot.pixel(2, 130), white);
    QCOMPARE(shot.pixel(327, 268), shadow);

    auto *title = f.findChild<QLabel *>("LMDTextLabel1");
    QVERIFY(title);
    // The double blank after "Отделения" and the blank before ")" are part of the text.
    QCOMPARE(title->text(), QStringLiteral("Orvelan 1.0 (Автоматизированное Рабочее Место Отделения  Интенсивной Терапии и "
                                           "Реанимации )\n"));
    // The trailing newline makes split return two parts, the second one empty.
    QCOMPARE(title->text().split(QLatin1Char('\n')).size(), 2);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->pos(), QPoint(35, 24));
    QCOMPARE(title->width(), 260);
    QVERIFY(title->height() >= 33);
    QVERIFY(title->wordWrap());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::darkBlue));
    QCOMPARE(title->font().pixelSize(), 11);

    // Each entry pairs a label's object name with its expected position and resting colour.
    const struct {
        const char *name;
        QPoint at;
        QColor color;
    } lines[] = {{"mxFlatLabel2", {24, 104}, Qt::red},
                 {"Label1", {64, 104}, Qt::darkBlue},
                 {"mxFlatLabel4", {96, 144}, Qt::red},
                 {"mxFlatLabel5", {112, 240}, Qt::red}};
    for (const auto &l : lines) {
        auto *label = f.findChild<QLabel *>(QString::fromLatin1(l.name));
        QVERIFY2(label, l.name);
        QCOMPARE(label->pos(), l.at);
        QCOMPARE(label->font().pixelSize(), 11);
        QCOMPARE(label->palette().color(QPalette::WindowText), l.color);
        QVERIFY(!label->text().isEmpty());
        // The right edge must stay left of width minus 2, clear of the two-pixel border.
        QVERIFY2(label->geometry().right() < f.width() - 2, l.name);  // inside the border
    }
    QVERIFY(f.findChild<QLabel *>("Label1")->text().contains(QStringLiteral("отделения")));
}

void TestAbout::hoverLabelsChangeColourUnderTheMouse()
{
    TForm12 f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The colour each label takes under the mouse; at rest every one is red.
    const std::pair<const char *, QColor> labels[] = {
        {"mxFlatLabel2", QColor(0x80, 0, 0)}, {"mxFlatLabel4", QColor(Qt::darkBlue)}, {"mxFlatLabel5", QColor(Qt::darkBlue)}};
    for (const auto &[name, hover] : labels) {
        auto *label = f.findChild<HoverLabel *>(QString::fromLatin1(name));
        QVERIFY2(label, name);
        QCOMPARE(label->textColor(), QColor(Qt::red));
        QTest::mouseMove(label, label->rect().center());
        // QTRY_COMPARE polls, because the colour change arrives through events after the move.
        QTRY_COMPARE(label->textColor(), hover);
        // Point (300, 200) lies inside the window but away from every label, so the label loses
        // the hover.
        QTest::mouseMove(&f, QPoint(300, 200));  // away from every label
        QTRY_COMPARE(label->textColor(), QColor(Qt::red));
    }
}

QTEST_MAIN(TestAbout)
#include "test_about.moc"
