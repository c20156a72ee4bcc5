#pragma once

#include "FixedDialog.h"
#include "WindowTables.h"

namespace orvelan {

class DataGrid;
class Dataset;
class RecordNavigator;

// Staff by department and the hospitals' telephone book: two master-detail pairs, each shown
// as two grids side by side with their navigators. The window has no rules of its own.
class TForm9 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    Dataset *table(const QString &objectName) const { return m_tables.table(objectName); }
    DataGrid *grid(const QString &objectName) const;
    RecordNavigator *navigator(const QString &objectName) const;

private:
    WindowTables m_tables;
};

}  // namespace orvelan
