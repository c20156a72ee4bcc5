#pragma once

#include <QLabel>

namespace orvelan {

// A small framed plate carrying a caption in navy "Arial Black" (13 px unless told otherwise),
// set over a band of a window to name it.
class CaptionPlate : public QLabel {
    Q_OBJECT
public:
    CaptionPlate(const QString &objectName, const QString &text, QWidget *parent = nullptr, int pixelSize = 13);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

}  // namespace orvelan
