#pragma once

#include "BarChartLayout.h"
#include "BarChartModel.h"
#include "BarChartSettings.h"

#include <QWidget>
#include <optional>

class QPrinter;

namespace orvelan {

// One data-bound 3D bar chart: a series over a query's label and count columns, declared by a
// BarChartSettings. Until its result arrives it shows that it is counting. Its context menu
// copies, saves (PNG, PDF) and prints it; a screen reader sees it as a table of its bars.
class BarChart : public QWidget {
    Q_OBJECT
public:
    BarChart(const QString &objectName, const BarChartSettings &settings, QWidget *parent = nullptr);

    const BarChartSettings &settings() const { return m_settings; }
    const BarChartModel &model() const { return m_model; }
    // The layout at the chart's present size.
    const BarChartLayout &chartLayout() const;

    // Takes the bars from a query result (one per row, in row order) through the settings'
    // label and count columns. Throws EngineError naming a missing column.
    void fill(const QStringList &columns, const std::vector<std::vector<QVariant>> &rows);
    void setFailed(const QString &message);
    bool isCounting() const { return m_model.isCounting(); }

    // The chart as a picture at its present size (device pixel ratio as asked).
    QImage toImage(qreal devicePixelRatio = 1.0) const;
    bool savePng(const QString &path) const;
    bool savePdf(const QString &path) const;
    void print(QPrinter &printer) const;

    // Column texts of the bars' table, as a screen reader reads them.
    static QStringList tableColumns();
    QString tableCell(int row, int column) const;

signals:
    void filled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void changed();
    void render(QPainter &painter, QSizeF size) const;
    void copyPicture() const;
    void saveAs(bool pdf);
    void printWithDialog();

    BarChartSettings m_settings;
    BarChartModel m_model;
    mutable std::optional<BarChartLayout> m_layout;
};

}  // namespace orvelan
