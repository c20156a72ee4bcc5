#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

namespace orvelan {

class Dataset;

// A plain grid showing the one row of a query result: a title row over the values, nothing
// editable. It shows nothing while the query is closed.
class OneRowResultGrid : public QTableWidget {
    Q_OBJECT
public:
    struct Column {
        QString title;  // "Больных"
        QString field;  // "COUNT OF SUMMA"
        int width = 0;  // pixels; 0 shares the grid's width
    };

    OneRowResultGrid(const QString &objectName, Dataset *query, std::vector<Column> columns, QWidget *parent = nullptr);

    // The text a column shows ("" while the query is closed or the value is empty).
    QString text(int column) const;
    // Title and value of each column, as a screen reader reads the grid.
    QString spokenText() const;
    // Height of the title row and one row.
    int fittingHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reload();
    void fitColumns();

    Dataset *m_query;
    std::vector<Column> m_columns;
};

// A value as a result grid shows it: whole numbers with the system's thousands separator.
QString resultText(const QVariant &value);

}  // namespace orvelan
