#pragma once

#include "FixedDialog.h"
#include "WindowTables.h"

class QSplitter;

namespace orvelan {

class CalculatorBox;
class CaptionPlate;
class DataGrid;
class Dataset;
class MemoField;
class RecordNavigator;

// Dated topics with their notes, beside a pocket calculator. The notes of the current topic
// are reached one at a time through the memo and its navigator.
class TForm11 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);

    Dataset *table(const QString &objectName) const { return m_tables.table(objectName); }
    DataGrid *topicsGrid() const;
    RecordNavigator *navigator(const QString &objectName) const;
    MemoField *memo() const { return m_memo; }
    CalculatorBox *calculator() const { return m_calc; }
    QSplitter *splitter() const { return m_split; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCalculator();

    WindowTables m_tables;
    QSplitter *m_split;
    QWidget *m_notesPane;
    MemoField *m_memo;
    RecordNavigator *m_notesNavigator;
    CaptionPlate *m_calcPlate;
    CalculatorBox *m_calc;
};

}  // namespace orvelan
