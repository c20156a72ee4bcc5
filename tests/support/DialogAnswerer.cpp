/*
 * Closes modal message boxes during tests. Each DialogAnswerer polls every 5 ms for the active
 * modal QMessageBox, records it and clicks the next queued button. failUnansweredMessageBoxes
 * installs one application-wide 100 ms timer that fails the running test when a box stays open
 * with no answerer alive. Both share g_answerers and an "answered" property on the box, so a box
 * handled by either is not handled again.
 */
#include "DialogAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

namespace orvelan {

namespace {

int g_answerers = 0;  // DialogAnswerers alive: their boxes are answered, not failed

// Long enough for any test to make its answerer or close a box its own way.
constexpr qint64 kPatienceMs = 10000;

}  // namespace

DialogAnswerer::DialogAnswerer(std::initializer_list<QMessageBox::StandardButton> answers) : m_answers(answers)
{
    ++g_answerers;
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::tick);
    m_timer.start(5);
}

DialogAnswerer::~DialogAnswerer() { --g_answerers; }

void failUnansweredMessageBoxes()
{
    // The timer is parented to the application, and the QPointer turns null when the timer is
    // destroyed, so repeated calls make no second timer while the first lives.
    static QPointer<QTimer> guard;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || guard)
        return;
    guard = new QTimer(app);
    QObject::connect(guard, &QTimer::timeout, guard, [] {
        static QPointer<QMessageBox> waiting;
        static QElapsedTimer since;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // An answerer alive, or no open box, resets the wait, so the patience counts from when a
        // single box is first seen unanswered.
        if (!box || !box->isVisible() || box->property("answered").toBool() || g_answerers > 0) {
            waiting = nullptr;
            return;
        }
        // The first sight of a box starts its clock, and a different box restarts it.
        if (waiting != box) {
            waiting = box;
            since.start();
            return;
        }
        if (since.elapsed() < kPatienceMs)
            return;
        // Marked before failing so later ticks leave it alone; reject closes it so its modal loop
        // returns and the test can go on.
        box->setProperty("answered", true);
        const QString what = QStringLiteral("a message box nobody answered: %1: %2").arg(box->windowTitle(), box->text());
        QTest::qFail(qPrintable(what), __FILE__, __LINE__);
        box->reject();
    });
    guard->start(100);
}

void DialogAnswerer::tick()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("answered").toBool())
        return;
    // Marking before clicking keeps the next 5 ms tick from answering the same box again while it
    // closes.
    box->setProperty("answered", true);
    Seen s{box->objectName(), box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton *b : box->buttons())
        s.buttons << b->text().remove(QLatin1Char('&'));
    m_seen.push_back(s);
    // With the queue empty the answer is Ok, and a box lacking the chosen button is rejected
    // instead.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    if (QAbstractButton *b = box->button(answer))
        b->click();
    else
        box->reject();
}

QString DialogAnswerer::describe() const
{
    QStringList out;
    for (const Seen &s : m_seen)
        out << s.title + QStringLiteral(": ") + s.text;
    return out.join(QStringLiteral("; "));
}

}  // namespace orvelan
