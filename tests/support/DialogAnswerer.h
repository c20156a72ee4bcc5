#pragma once

#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <deque>
#include <vector>

namespace orvelan {

// Answers the message boxes a test provokes, as a user would: each box that opens modally is
// recorded and closed with the next button of the queue (OK once the queue is empty).
class DialogAnswerer : public QObject {
public:
    struct Seen {
        QString objectName, title, text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };

    explicit DialogAnswerer(std::initializer_list<QMessageBox::StandardButton> answers = {});
    ~DialogAnswerer() override;
    const std::vector<Seen> &seen() const { return m_seen; }
    int count() const { return int(m_seen.size()); }
    // Titles and texts of every box seen, for failure messages.
    QString describe() const;

private:
    void tick();

    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::vector<Seen> m_seen;
};

// A message box left open with no DialogAnswerer alive would wait for a click for ever and the
// test would only end at its time limit: after a while the box fails the running test, naming
// its text, and is closed. Safe to call more than once; needs a QApplication.
void failUnansweredMessageBoxes();

}  // namespace orvelan
