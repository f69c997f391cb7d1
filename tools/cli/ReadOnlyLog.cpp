#include "ReadOnlyLog.h"

#include "DM.h"
#include "LogPasswordOption.h"
#include "SystemValues.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace skylore::cli {

TReadOnlyLog::TReadOnlyLog(const std::string& argument) : path_(QFile::decodeName(argument.c_str())) {
    if (!QFileInfo(path_).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::FileDoesNotExist).arg(path_).toStdString());
    try {
        dataBase_.SetReadOnly(true);
        dataBase_.SetDataBaseName(QFile::encodeName(path_).toStdString());
        dataBase_.Open();
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path_).toStdString());
    }
}

udb::TUdbTable& TReadOnlyLog::Table(const std::string& name, const std::string& index) {
    auto table = std::make_unique<udb::TUdbTable>();
    table->SetDataBase(&dataBase_);
    table->SetTableName(name);
    if (!index.empty())
        table->SetIndexName(index);
    table->Open();
    tables_.push_back(std::move(table));
    return *tables_.back();
}

void TReadOnlyLog::CheckPassword(const std::optional<std::string>& passwordFile) {
    udb::TUdbTable* system = nullptr;
    try {
        if (dataBase_.TableExists("System"))
            system = &Table("System");
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path_).toStdString());
    }
    if (!system)
        return;
    TLogPasswordOption password(passwordFile);
    password.Pass(path_, *system);
}

} // namespace skylore::cli
