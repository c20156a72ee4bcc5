#pragma once

#include <QLabel>

namespace orvelan {

// A flat navy bar across the top of a pane, naming it in white italic text.
class CaptionBar : public QLabel {
    Q_OBJECT
public:
    CaptionBar(const QString &objectName, const QString &text, QWidget *parent = nullptr, int pixelSize = 13);
};

}  // namespace orvelan
