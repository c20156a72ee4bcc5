#pragma once

#include <QDate>
#include <QDateEdit>

namespace orvelan {

// A date box with a drop-down calendar that can also be empty. An empty box gives the null
// date of the date editors, 700,000 days before 30 December 1899: it lies before every stored
// date, so a lower bound taken from an empty box leaves a period open at its start.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(const QString &objectName, QWidget *parent = nullptr);

    static QDate nullDate();
    bool isEmpty() const;
    // The date shown, or nullDate() while the box is empty.
    QDate value() const;
    void setValue(const QDate &date);  // an invalid date empties the box
    void clearValue();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static QDate blank();
    void showTodayIfEmpty();

    bool m_advanced = false;
    int m_typedDay = 0;       // the day last typed into the day section  // the last digit completed a section and moved to the next
};

}  // namespace orvelan
