/*
 * Supplies the directory window's tables, its four grid declarations and the staff positions as
 * plain values, built afresh on each call. Each detail table (staff, hospital telephones) names
 * the master listed just above it, so declaring them in this order has every master known when its
 * detail comes. The grids reach their tables only through data source names such as DataSource1,
 * so renaming a source means changing it in both the table list and the grid.
 */
#include "DirectoryDecl.h"

namespace orvelan {

std::vector<TableDecl> directoryTables()
{
    return {
        {"Table2", "OTDEL1.db", "DataSource2", {}, {}, {}},
        {"Table1", "SOTR.db", "DataSource1", "SOT", "Table2", "ID"},
        {"Table3", "BOL.db", "DataSource3", {}, {}, {}},
        {"Table4", "BOL1.db", "DataSource4", "BOL", "Table3", "ID"},
    };
}

QStringList positionPickList()
{
    // The staff grid's pick list offers the positions in exactly this order.
    return {"Зав.отделением", "Врач-ординатор", "Анестезиолог-реаниматолог", "Хирург", "Уролог", "Травматолог",
            "Кардиолог", "Терапевт", "Ст.медсестра", "Медсестра", "Санитарка", "Сестра-хозяйка", "Служащий",
            "Служащая"};
}

namespace {
// Default settings with only the scroll bars chosen. Of the four grids, only the staff grid is
// given scroll bars.
GridSettings editedGrid(bool scrollBars)
{
    GridSettings s;
    s.scrollBars = scrollBars;
    return s;
}
}  // namespace

GridDecl departmentsGrid()
{
    // Department names are chosen here, never typed: whole rows, no cell editor.
    GridSettings s = editedGrid(false);
    s.rowSelect = true;
    return {"cxGrid1", "bsSkinDBNavigator2", "DataSource2", QStringLiteral("Отделения больницы"),
            {centredColumn("Отделение", "OTDEL")}, s};
}

GridDecl staffGrid()
{
    using E = EditorKind;
    return {"cxGrid2", "bsSkinDBNavigator1", "DataSource1", QStringLiteral("Сотрудники отделения"),
            {
                //             caption           field   editor       display  px  pick list
                centredColumn("Ф.И.О.",         "FIO"),
                centredColumn("Должность",      "DOL",  E::PickList, 0,       0,  positionPickList()),
                centredColumn("Телефон",        "TEL",  E::Text,     11),
                centredColumn("Адрес",          "DOM"),
                centredColumn("Дата рождения",  "ROJD", E::Date,     17),
            },
            editedGrid(true)};
}

GridDecl hospitalsGrid()
{
    return {"cxGrid3", "bsSkinDBNavigator3", "DataSource3", QStringLiteral("Больницы"),
            {centredColumn("Больницы", "BOL")}, editedGrid(false)};
}

GridDecl hospitalPhonesGrid()
{
    return {"cxGrid4", "bsSkinDBNavigator4", "DataSource4", QStringLiteral("Телефоны отделений больницы"),
            {centredColumn("Отделения", "BOL2"), centredColumn("Телефон", "TELEPHONE", EditorKind::Text, 12)},
            editedGrid(false)};
}

}  // namespace orvelan
