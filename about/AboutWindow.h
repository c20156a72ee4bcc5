#pragma once

#include "FixedDialog.h"

namespace orvelan {

// The About window: the program's name and the team that keeps it.
class TForm12 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);

    // The title as it stands: the blanks inside it are part of the name.
    static QString titleText();
};

}  // namespace orvelan
