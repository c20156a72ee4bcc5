/*
 * Names, recognizes and rotates the dated backup copies of a database. fileName builds a name that
 * madeAt parses back, and list keeps only the files madeAt accepts. From those entries, due
 * decides whether a new copy is needed and surplus decides which old ones go. Nothing here deletes
 * a file: the caller removes whatever surplus returns.
 */
#include "BackupRotation.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace orvelan::BackupRotation {

QString fileName(const QString &databaseName, const QDateTime &when, int suffix)
{
    QString name = databaseName + QLatin1Char('-') + when.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (suffix > 0)
        name += QLatin1Char('-') + QString::number(suffix);
    return name + QStringLiteral(".sqlite");
}

std::optional<QDateTime> madeAt(const QString &fileName, const QString &databaseName)
{
    // Matched only against the text after the database name, so it must open with the dash and the
    // stamp. A file of another database whose name merely starts the same way fails here.
    static const QRegularExpression stamp(QStringLiteral(R"(^-(\d{4}-\d{2}-\d{2}_\d{6})(?:-\d+)?\.sqlite$)"));
    if (!fileName.startsWith(databaseName))
        return std::nullopt;
    const QRegularExpressionMatch m = stamp.match(QStringView(fileName).mid(databaseName.size()));
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!when.isValid())
        return std::nullopt;
    return when;
}

std::vector<Entry> list(const QString &folder, const QString &databaseName)
{
    std::vector<Entry> out;
    const QDir dir(folder);
    // The glob only narrows the listing; madeAt has the last word, so a file such as
    // name-copy.sqlite is left out and never rotated.
    for (const QString &name : dir.entryList({databaseName + QStringLiteral("-*.sqlite")}, QDir::Files)) {
        if (const auto when = madeAt(name, databaseName))
            out.push_back({dir.filePath(name), *when});
    }
    return out;
}

bool due(const std::vector<Entry> &backups, const QDateTime &now)
{
    return std::none_of(backups.begin(), backups.end(), [&](const Entry &e) { return e.made.date() == now.date(); });
}

std::vector<Entry> surplus(const std::vector<Entry> &backups)
{
    std::vector<const Entry *> newestFirst;
    for (const Entry &e : backups)
        newestFirst.push_back(&e);
    // Newest first. Copies stamped in the same second are ordered by path, descending, so the
    // result does not depend on the order the folder lists them in.
    std::stable_sort(newestFirst.begin(), newestFirst.end(), [](const Entry *a, const Entry *b) {
        return a->made != b->made ? a->made > b->made : a->path > b->path;
    });

    std::set<const Entry *> kept;
    std::set<QDate> days;
    std::set<std::pair<int, int>> weeks;
    for (const Entry *e : newestFirst) {
        const QDate day = e->made.date();
        // Entries come newest first, so the first one seen on a day is that day's newest. Once
        // seven days are taken, no later day is kept as a daily copy.
        if (days.size() < size_t(kDailyKept) && days.insert(day).second)
            kept.insert(e);
        int year = 0;
        const int week = day.weekNumber(&year);
        // Keyed by ISO year and week, because week numbers restart each year. One entry can count
        // as both a daily and a weekly copy. If the seven kept days span two weeks, those two
        // weeks are already counted, and the newest copies of two older weeks are kept as well,
        // nine in all.
        if (weeks.size() < size_t(kWeeklyKept) && weeks.insert({year, week}).second)
            kept.insert(e);
    }
    std::vector<Entry> out;
    // The dropped entries are returned newest first.
    for (const Entry *e : newestFirst)
        if (!kept.count(e))
            out.push_back(*e);
    return out;
}

}  // namespace orvelan::BackupRotation
