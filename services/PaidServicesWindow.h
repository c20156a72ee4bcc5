#pragma once

#include "FixedDialog.h"
#include "WindowTables.h"

class QGroupBox;

namespace orvelan {

class CaptionButton;
class DataGrid;
class DataSource;
class Dataset;
class DateBox;
class OneRowResultGrid;
class RecordNavigator;

// Paid services: the payments, the price list by category, and the count and sum of payments
// over a chosen period and over all payments as they stood at start-up.
class TForm10 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);

    Dataset *table(const QString &objectName) const;  // Table1..Table3, Query1, Query2
    DataGrid *grid(const QString &objectName) const;
    RecordNavigator *navigator(const QString &objectName) const;
    OneRowResultGrid *periodGrid() const { return m_dbGrid1; }
    OneRowResultGrid *overallGrid() const { return m_dbGrid2; }
    DateBox *fromDate() const { return m_dateEdit1; }
    DateBox *toDate() const { return m_dateEdit2; }
    CaptionButton *countButton() const { return m_button1; }

    // "Считать": counts and sums the payments from the from-date to the to-date, both included.
    void cxButton1Click();

private:
    QWidget *buildStatistics(QWidget *parent);

    WindowTables m_tables;
    Dataset *m_query1;
    Dataset *m_query2;
    DateBox *m_dateEdit1 = nullptr;
    DateBox *m_dateEdit2 = nullptr;
    CaptionButton *m_button1 = nullptr;
    OneRowResultGrid *m_dbGrid1 = nullptr;
    OneRowResultGrid *m_dbGrid2 = nullptr;
};

// The texts of the two counting queries.
QString periodSumSql();
QString overallSumSql();

}  // namespace orvelan
