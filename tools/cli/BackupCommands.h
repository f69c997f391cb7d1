// skylore-cli backup, backups and restore: verified backup archives written
// to a folder or an FTP server, listed from their catalogs, and restored
// after every check.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace skylore::cli {

// backup LOG --to DIR|ftp://[USER@]HOST[:PORT]/PATH [--include all|flights|airports]
//        [--locations F] [--name NAME.zip] [--store] [--split KB] [FTP options]
// Prints every file written, the archive first, then records LastBackupDate
// in the log when it was included. A failure leaves nothing at the destination.
int RunBackupCommand(const std::vector<std::string>& args, std::ostream& out);

// backups DIR|URL [--json] [FTP options]: one line per backup, oldest first.
// Zip files that are no backup are named on `err` and left out.
int RunBackupsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunBackupsCommand(const std::vector<std::string>& args, std::ostream& out);

// restore ARCHIVE|URL --to DIR [--include all|flights|airports] [--overwrite]
//         [FTP options]: prints the restore's result log. A refusal leaves DIR
// as it was.
int RunRestoreCommand(const std::vector<std::string>& args, std::ostream& out);

} // namespace skylore::cli
