#include "ReadOnlyLog.h"

#include "DM.h"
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

void TReadOnlyLog::RefuseProtected() {
    bool isProtected = false;
    try {
        const auto names = dataBase_.TableNames();
        if (std::find(names.begin(), names.end(), "System") != names.end()) {
            TSystemValues values(Table("System"));
            isProtected = !values.GetSystemString(kSysPassword).isEmpty();
        }
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::CannotOpenFile).arg(path_).toStdString());
    }
    if (isProtected)
        throw std::runtime_error(QString::fromUtf8(dmmsg::PasswordNotSupported).arg(path_).toStdString());
}

} // namespace skylore::cli
