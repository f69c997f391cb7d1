// Split zip sets in the standard form: NAME.z01, NAME.z02 ... and NAME.zip
// last, the first part starting with the split signature, every part at most
// the chunk size, headers never cut between parts, and each local header's
// offset counted from the start of its own part.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace skylore::backup {

inline constexpr qint64 kMinimumChunkSize = 64 * 1024;

// The name of part `number` (1-based) of a split set whose last part is
// `zipPath`: the extension's letter follows its case (x.zip -> x.z01,
// X.ZIP -> X.Z01).
QString SplitPartName(const QString& zipPath, int number);

// Splits the single-file archive `zipPath` in place into parts of at most
// `chunkSize` bytes (64 KiB or more). Answers every file of the set, the
// archive first and then each part in order; an archive that fits in one
// chunk is left alone and answered on its own. Throws EZipError; on failure
// no new part is left and the archive is unchanged.
QStringList SplitZipArchive(const QString& zipPath, qint64 chunkSize);

// The parts lying beside `zipPath` (z01, z02 ... in either case), in order;
// empty for an archive that is not split.
QStringList ExistingSplitParts(const QString& zipPath);

// Joins a split set (its last part `zipPath`, the others beside it) into one
// ordinary archive at `joinedPath`, with the offsets rewritten. Throws
// EZipError naming a missing part or what is damaged.
void JoinSplitArchive(const QString& zipPath, const QString& joinedPath);

// True when the archive at zipPath is the last part of a split set.
bool IsSplitArchive(const QString& zipPath);

} // namespace skylore::backup
