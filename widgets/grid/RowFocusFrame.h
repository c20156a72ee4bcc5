#pragma once

#include <QPointer>
#include <QWidget>

class QTableView;

namespace orvelan {

// A dotted focus rectangle drawn around the whole current row of a table view, for grids that
// select rows rather than cells. It lies over the view's viewport and lets every click through.
class RowFocusFrame : public QWidget {
    Q_OBJECT
public:
    explicit RowFocusFrame(QTableView *view);

    // The rectangle drawn, in viewport coordinates (empty when no row is current).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QTableView> m_view;
};

}  // namespace orvelan
