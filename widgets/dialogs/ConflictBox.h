#pragma once

class QWidget;

namespace orvelan {

class RowConflict;

// Tells the user that another workstation changed the row meanwhile, with both values of each
// field that differs, and lets them choose: write their own change over it (or delete it all the
// same), take the other change (their typing dropped, the row shown as stored now), or go back to
// their typing (the default, also Esc). A failure of the chosen action goes to the error box.
void resolveRowConflict(QWidget *parent, const RowConflict &conflict);

}  // namespace orvelan
