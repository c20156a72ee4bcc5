#pragma once

#include "WindowTables.h"

#include <vector>

namespace orvelan {

// The paid-services window as data: its tables, in the order they open, and its three grids.
std::vector<TableDecl> paidServicesTables();
GridDecl paymentsGrid();
GridDecl categoriesGrid();
GridDecl servicesGrid();

}  // namespace orvelan
