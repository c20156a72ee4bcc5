#include "PaidServicesDecl.h"

namespace orvelan {

QString periodSumSql()
{
    return QStringLiteral("select count(SUMMA),sum(SUMMA)\nfrom PLATA.db\nwhere DATA <=(:SUM) and DATA >=(:SUM1)");
}

QString overallSumSql() { return QStringLiteral("select count(SUMMA),sum(SUMMA)\nfrom PLATA.db"); }

std::vector<TableDecl> paidServicesTables()
{
    return {
        {"Table1", "PLATA.db", "DataSource1", {}, {}, {}},  // the table's own order
        {"Table2", "KATEGOR.db", "DataSource2", {}, {}, {}},
        {"Table3", "USLUGA.db", "DataSource3", "CEN", "Table2", "ID"},
    };
}

GridDecl paymentsGrid()
{
    using E = EditorKind;
    GridSettings s;
    s.columnFiltering = true;
    return {"cxGrid1", "bsSkinDBNavigator1", "DataSource1", QStringLiteral("Уплатившие"),
            {
                //             caption       field     editor   display  px
                centredColumn("Дата",       "DATA",   E::Date),
                centredColumn("Ф.И.О.",     "FIO",    E::Text, 0,       245),
                centredColumn("№ истории",  "IST",    E::Text, 15),
                centredColumn("Услуга",     "USLUGA"),
                centredColumn("№ чека",     "CHEK"),
                centredColumn("Сумма",      "SUMMA"),
            },
            s};
}

GridDecl categoriesGrid()
{
    // The category names are stored up to 50 characters; the column shows as many as the pane holds.
    GridSettings s;
    s.scrollBars = false;
    return {"cxGrid2", "bsSkinDBNavigator2", "DataSource2", QStringLiteral("Категории услуг"),
            {centredColumn("Категория", "KATEGOR", EditorKind::Text, 28)}, s};
}

GridDecl servicesGrid()
{
    GridSettings s;
    s.scrollBars = false;
    return {"cxGrid3", "bsSkinDBNavigator3", "DataSource3", QStringLiteral("Расценки услуг"),
            // The grid has no scroll bars: the name column leaves the price in view.
            {centredColumn("Услуга", "USLUGA", EditorKind::Text, 42), centredColumn("Цена", "CENA")},
            s};
}

}  // namespace orvelan
