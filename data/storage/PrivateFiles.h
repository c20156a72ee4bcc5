#pragma once

#include <QString>

namespace orvelan {

// Patient data is its owner's: the folders and files the program and its tool make for a
// database are created owner-only (folders 0700, files 0600) whatever the umask. When the owner
// has shared the database with a group on purpose (the database file writable by the group, a
// set-group-ID folder), new files and folders beside it take the same group bits, so that the
// group keeps working; bits for all other users are never given.

// Makes `path` and any missing folders above it, each 0700 plus the group bits of a shared folder
// it is made in. Existing folders are left as they are. Throws EngineError naming the folder.
void makePrivateFolder(const QString &path);

// Creates `path` as an empty file, 0600 plus the group's read and write of `like` when that is a
// shared database file,
// unless a file is there already (left as it is). Throws EngineError naming the file.
void createPrivateFile(const QString &path, const QString &like = QString());

// Opens `path` for reading and writing, creating it as createPrivateFile does. Returns the file
// descriptor, or -1 with errno set.
int openPrivateFile(const QString &path, const QString &like = QString());

// Gives an open file of ours the group's read and write of `like` when that is a database shared
// with a group on purpose, as openPrivateFile would have when making it (a lock file made before
// the database was shared). Never takes bits away, never gives any to others.
void shareLikeDatabase(int fd, const QString &like);

// Copies a file to a new file `to` made as createPrivateFile does (an existing `to` is replaced).
// Throws EngineError naming the file.
void copyPrivately(const QString &from, const QString &to);

// "" when users other than the owner and the file's group can neither read nor write `path` (or
// it is not there); otherwise the problem in plain words with the command that fixes it.
QString openToOthers(const QString &path);

}  // namespace orvelan
