#pragma once

#include <QObject>
#include <QString>

namespace orvelan {

// Tells this program's windows which stored table the program itself has just written to. The
// change listener reports other workstations' writes only; a window that shows something derived
// from a table (the statistics' counts) needs both to know it is behind.
class LocalWrites : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Called once the rows are stored (committed, or inside a transaction that goes on), before
    // the writer has placed them in its view: a receiver takes note, it does not read the rows.
    void noteWritten(const QString &table) { emit tableWritten(table); }

signals:
    void tableWritten(const QString &table);
};

}  // namespace orvelan
