#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace orvelan::BackupRotation {

// A dated backup file: `<database name>-YYYY-MM-DD_HHMMSS.sqlite` (local time), a `-N` suffix
// before `.sqlite` when two are made within one second.
struct Entry {
    QString path;
    QDateTime made;
};

inline constexpr int kDailyKept = 7;
inline constexpr int kWeeklyKept = 4;

QString fileName(const QString &databaseName, const QDateTime &when, int suffix = 0);
// When the file of that name was made, if it is a dated backup of that database.
std::optional<QDateTime> madeAt(const QString &fileName, const QString &databaseName);
// The dated backups of a database in a folder; other files (copies kept before a restore, a
// user's own) are not listed and so never rotated away.
std::vector<Entry> list(const QString &folder, const QString &databaseName);

// A backup is due when none was made on the calendar day of `now`. Days rather than 24 hours:
// a program started at nine every morning still gets one backup each day.
bool due(const std::vector<Entry> &backups, const QDateTime &now);

// The backups that rotation drops: kept are the newest backup of each of the kDailyKept most
// recent days that have one, and the newest of each of the kWeeklyKept most recent ISO weeks
// that have one. Counting days that have backups, not calendar days, means a pause of a month
// never leaves the department without its older copies.
std::vector<Entry> surplus(const std::vector<Entry> &backups);

}  // namespace orvelan::BackupRotation
