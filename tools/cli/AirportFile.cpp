#include "AirportFile.h"

#include "LogSchema.h"
#include "LogSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace skylore::cli {

TAirportFile::TAirportFile(const std::optional<std::string>& given) {
    // The configured database folder (the default folder while no
    // preferences are stored).
    const QString file = given ? QFile::decodeName(given->c_str())
                               : QDir(StoredSettings().DatabaseDirectoryExpanded)
                                     .filePath(QString::fromLatin1(schema::kLocationsFileName));
    if (!QFileInfo(file).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::NoLocationsFile).arg(file).toStdString());
    if (!dm_.OpenLocationsFile(file))
        throw std::runtime_error(prompt_.Messages.empty() ? "the airport file cannot be opened"
                                                          : prompt_.Messages.front().Text.toStdString());
}

TAirport TAirportFile::Find(const std::string& typed) {
    if (!dm_.LocateAirport(QString::fromUtf8(typed).trimmed()))
        throw std::runtime_error("no airport found for \"" + typed + "\"");
    return dm_.Airports().CurrentAirport();
}

} // namespace skylore::cli
