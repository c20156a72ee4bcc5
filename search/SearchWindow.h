#pragma once

#include "FixedDialog.h"

#include <vector>

class QLabel;
class QLineEdit;

namespace orvelan {

class CaptionButton;
class DataGrid;
class Dataset;

// The surname search across the four patient tables: the typed beginning of a full name, and
// one live result grid per register in which the rows found can be edited.
class TForm6 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    QLineEdit *sEdit1() const { return m_edit; }
    // By the query's number, 1 to 4 (Query1 … Query4, shown by cxGrid1 … cxGrid4).
    Dataset *query(int number) const { return m_queries.at(size_t(number - 1)); }
    DataGrid *grid(int number) const { return m_grids.at(size_t(number - 1)); }

    void cxButton1Click();  // "Поиск"
    void cxButton2Click();  // "Выход"

private:
    QLineEdit *m_edit;
    std::vector<Dataset *> m_queries;
    std::vector<DataGrid *> m_grids;
};

}  // namespace orvelan
