#pragma once

#include <QObject>
#include <QString>

namespace orvelan {

// Tells this program's windows which stored table the program itself has just written to. The
// change listener reports other workstations' writes only; another view of the same table in
// this program, or a window showing something derived from it (the statistics' counts), needs
// both to stay current.
class LocalWrites : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Called once the rows are stored (committed, or inside a transaction that goes on), before
    // the writer has placed them in its view: a receiver takes note, it does not read the rows.
    // `writer` is what wrote (a dataset), so it can pass over its own note.
    void noteWritten(const QString &table, const QObject *writer) { emit tableWritten(table, writer); }

signals:
    void tableWritten(const QString &table, const QObject *writer);
};

}  // namespace orvelan
