#pragma once

#include <QString>

namespace orvelan {

// A file written under a temporary name (`….part`, `….restoring`) and renamed into place once
// whole. Its writer holds an flock on it for as long as it writes, so a leftover of a killed
// writer (no lock) is told apart from one being written right now (locked): the first is
// removed by whoever comes next, the second left alone.
class PartFile {
public:
    // Removes a leftover of that name, then makes the file empty and holds it. Throws
    // EngineError when a running process is writing that very file. The file is owner-only, with
    // the group's access of the database `like` when that is shared with a group on purpose.
    explicit PartFile(const QString &path, const QString &like = QString());
    // Removes the file with its SQLite companions unless it was renamed into place.
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    const QString &path() const { return m_path; }
    // The file was renamed into place: nothing to remove; the lock goes with the handle.
    void placed() { m_placed = true; }

    // Removes every `*.sqlite.part` of a folder that no running process holds, with its companions.
    static void removeLeftovers(const QString &folder);
    // The same for one file; false when it is held (or cannot be removed).
    static bool removeIfLeftover(const QString &path);

private:
    QString m_path;
    int m_fd = -1;
    bool m_placed = false;
};

}  // namespace orvelan
