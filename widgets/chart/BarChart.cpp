/*
 * Widget that lays out and paints a bar chart from a BarChartModel under its settings. The layout
 * is computed on first need and cached until a resize or a data change drops it. fill and
 * setFailed update the model and then call changed, which drops the layout, schedules a repaint
 * and tells accessibility. Copying, PNG, PDF and printing each lay out afresh through render
 * instead of using the cache. The context menu opens from a mouse click or from the menu keys, and
 * its actions are disabled while the model is counting.
 */
#include "BarChart.h"

#include "BarChartAccessible.h"
#include "BarChartPainter.h"
#include "MenuKeys.h"
#include "Messages.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolTip>

namespace orvelan {

BarChart::BarChart(const QString &objectName, const BarChartSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setObjectName(objectName);
    // Qt does not erase the background before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Tab focus lets the chart be reached from the keyboard, where the menu keys added below open
    // the same context menu as a right click.
    setFocusPolicy(Qt::TabFocus);
    installBarChartAccessibility();
    addMenuKeys(this, [this] { sendKeyboardContextMenu(this); });
}

const BarChartLayout &BarChart::chartLayout() const
{
    // Lazy, const cache in the mutable m_layout; it is rebuilt at the widget's current size after
    // resizeEvent or changed resets it.
    if (!m_layout)
        m_layout = layOutBarChart(m_settings, m_model, QSizeF(size()));
    return *m_layout;
}

void BarChart::fill(const QStringList &columns, const std::vector<std::vector<QVariant>> &rows)
{
    m_model.fill(columns, rows, m_settings.labelColumn, m_settings.countColumn);
    // changed runs before filled is emitted, so receivers already see the new layout reset and the
    // accessibility update.
    changed();
    emit filled();
}

void BarChart::setFailed(const QString &message)
{
    m_model.setFailed(message);
    changed();
}

void BarChart::changed()
{
    m_layout.reset();
    update();
    announceBarChartChange(this);
}

void BarChart::render(QPainter &painter, QSizeF size) const
{
    // A fresh layout for each export, so printing or saving never replaces the cached on-screen
    // layout.
    const BarChartLayout layout = layOutBarChart(m_settings, m_model, size);
    paintBarChart(painter, m_settings, layout);
}

void BarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBarChart(p, m_settings, chartLayout());
}

void BarChart::resizeEvent(QResizeEvent *event)
{
    m_layout.reset();
    QWidget::resizeEvent(event);
}

bool BarChart::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        // The whole mark of the bar or mark under the mouse: a crowded chart shortens or
        // leaves out marks.
        auto *help = static_cast<QHelpEvent *>(e);
        // The bar under the point is found first, and any bar whose mark rectangle holds the point
        // then replaces it, with the last such bar in layout order winning.
        int bar = chartLayout().barIndexAt(help->pos());
        for (const BarChartLayout::Bar &b : chartLayout().bars)
            if (b.mark.rect.contains(help->pos()))
                bar = b.index;
        if (bar >= 0)
            QToolTip::showText(help->globalPos(), m_model.markText(bar), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

QImage BarChart::toImage(qreal devicePixelRatio) const
{
    // Example: a 400×300 widget at ratio 2.0 gives an 800×600 image, which painting still
    // addresses in 400×300 logical units.
    QImage image(size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    render(p, QSizeF(size()));
    return image;
}

// A fixed ratio of 2.0 writes the PNG at twice the widget's pixel size, whatever the screen.
bool BarChart::savePng(const QString &path) const { return toImage(2.0).save(path, "PNG"); }

bool BarChart::savePdf(const QString &path) const
{
    QPdfWriter pdf(path);
    // The page is exactly the widget's size, taken as points; an unusable page size returns false
    // before any file is written.
    if (!pdf.setPageSize(QPageSize(QSizeF(size()), QPageSize::Point)))
        return false;
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);  // one point per pixel: the page is the chart's size
    pdf.setTitle(accessibleName());
    pdf.setCreator(QStringLiteral("Orvelan 1.0"));
    QPainter p;
    if (!p.begin(&pdf))
        return false;
    render(p, QSizeF(size()));
    return p.end();
}

void BarChart::print(QPrinter &printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    // The chart keeps its proportions, as large as the page allows.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Example: a 6600×4800 device-pixel page and a 400×300 chart give min(16.5, 16) = 16, so the
    // chart fills the height and keeps its proportions.
    const double scale = std::min(page.width() / width(), page.height() / height());
    p.scale(scale, scale);
    render(p, QSizeF(size()));
    p.end();
}

void BarChart::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("chartMenu"));
    menu.setAccessibleName(QStringLiteral("Меню диаграммы"));
    // While counting, every action is added but disabled, so the menu still opens and shows what
    // will be offered.
    const bool ready = !m_model.isCounting();
    auto add = [&](const char *name, const QString &text, auto slot) {
        QAction *a = menu.addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(ready);
    };
    add("copyPicture", QStringLiteral("Копировать как рисунок"), [this] { copyPicture(); });
    add("savePng", QStringLiteral("Сохранить как PNG…"), [this] { saveAs(false); });
    add("savePdf", QStringLiteral("Сохранить как PDF…"), [this] { saveAs(true); });
    menu.addSeparator();
    add("print", QStringLiteral("Печать…"), [this] { printWithDialog(); });
    if (event->reason() == QContextMenuEvent::Keyboard)
        menu.setActiveAction(menu.actions().constFirst());  // the keys go on from the first item
    menu.exec(event->globalPos());
}

void BarChart::copyPicture() const { QApplication::clipboard()->setImage(toImage(devicePixelRatioF())); }

void BarChart::saveAs(bool pdf)
{
    const QString filter = pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("PNG (*.png)");
    const QString suffix = pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    QString name = accessibleName();
    // Runs of characters that file names may not hold become single spaces, and simplified() then
    // trims and collapses the spacing for the suggested name.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]+")), QStringLiteral(" "));
    QString path = QFileDialog::getSaveFileName(this, pdf ? QStringLiteral("Сохранить как PDF") : QStringLiteral("Сохранить как PNG"),
                                                name.simplified() + suffix, filter);
    if (path.isEmpty())
        return;
    // The suffix is added when the dialog returns a path without it, compared without case, so
    // "Chart.PNG" is kept as typed.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    if (!(pdf ? savePdf(path) : savePng(path)))
        showErrorBox(this, QStringLiteral("Не удалось записать файл %1").arg(path));
}

void BarChart::printWithDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(accessibleName());
    // The page orientation follows the chart's shape, so print can scale the chart as large as
    // possible.
    printer.setPageOrientation(width() > height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        print(printer);
}

QStringList BarChart::tableColumns()
{
    return {QStringLiteral("Подпись"), QStringLiteral("Число"), QStringLiteral("Доля")};
}

QString BarChart::tableCell(int row, int column) const
{
    // Returns empty while counting or for a row out of range, matching the table's zero rows
    // during counting.
    if (m_model.isCounting() || row < 0 || row >= m_model.barCount())
        return {};
    switch (column) {
    case 0: return m_model.bar(row).label;
    case 1: return BarChartModel::locale().toString(m_model.bar(row).count);
    case 2: return m_model.shareText(row);
    default: return {};
    }
}

}  // namespace orvelan
