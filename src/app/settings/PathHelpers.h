// Folders of the system and the user, the path macros of stored paths, and
// small file-system questions asked by the backup and restore.
//
// Stored paths may come from the Windows program ("[mydocuments]\My Skylore\"),
// so backslashes are accepted as separators wherever a stored path is
// expanded; the paths handed back use the platform's separator.
#pragma once

#include <QString>

#include <stdexcept>

namespace skylore {

// Raised when a folder of the system cannot be determined.
class EPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's documents folder with a trailing separator. Throws EPathError
// "Could not determine My Documents path" when the system cannot tell.
QString MyDocumentsFolder();

// The folder of the running program with a trailing separator.
QString ProgramFolder();

// The system's temporary folder with a trailing separator.
QString TempFolder();

// Replaces the first "[MYDOCUMENTS]" (or, when there is none, the first
// "[PROGDIR]"), matched without regard to case, together with the separator
// that follows it by that folder with its trailing separator; one trailing
// separator is dropped from the rest and the rest's backslashes become the
// platform's separator. A path without either macro is returned unchanged.
QString ExpandPathMacros(const QString& path);

// Removes one trailing backslash (or platform separator); the root folder
// alone is kept.
QString StripTrailingBackslash(const QString& path);

// Free bytes available on the volume holding `path` (or its nearest existing
// parent); -1 when that cannot be told.
qint64 FreeSpaceOnDrive(const QString& path);
// The same for the volume of TempFolder().
qint64 FreeSpaceOnDrive();

// Size of a file in bytes; -1 when it does not exist or is not a file.
qint64 FileSizeOf(const QString& path);

// Creates and deletes the first of "tmp0" ... "tmp1000" that does not exist
// in `folder`. True when both succeeded; false when every name exists or the
// file could not be created or deleted.
bool FolderIsWritable(const QString& folder);

// False when the path holds more than one colon, its folder part holds one of
// " * < > ? |, or its file name holds one of those or a slash or backslash.
// On Windows a drive part may hold only letters and the colon.
bool IsValidPath(const QString& path);

} // namespace skylore
