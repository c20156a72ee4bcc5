#pragma once

#include "WindowTables.h"

#include <QStringList>
#include <vector>

namespace orvelan {

// The directory window as data: its tables, masters first, its four grids and the positions
// the staff grid offers.
std::vector<TableDecl> directoryTables();
GridDecl departmentsGrid();
GridDecl staffGrid();
GridDecl hospitalsGrid();
GridDecl hospitalPhonesGrid();
QStringList positionPickList();

}  // namespace orvelan
