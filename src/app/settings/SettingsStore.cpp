#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cctype>
#include <cstring>

namespace skylore {

namespace {

const QByteArray kIntegerTag = "int:";
const QByteArray kStringTag = "str:";
const QByteArray kBinaryTag = "bin:";

// UTF-8 of `text` with "%", control characters and `extra` written as %XX.
QByteArray Escape(const QString& text, const char* extra) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '%' || std::strchr(extra, c) != nullptr) {
            out.append('%');
            out.append(QByteArray::number(b, 16).rightJustified(2, '0').toUpper());
        } else {
            out.append(c);
        }
    }
    return out;
}

QString Unescape(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

bool ParseInteger(const QByteArray& text, std::int32_t& value) {
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

bool ParseHex(const QByteArray& text, QByteArray& value) {
    if (text.size() % 2 != 0)
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    value = QByteArray::fromHex(text);
    return true;
}

} // namespace

SettingsStore::SettingsStore(QString filePath)
    : filePath_(filePath.isEmpty() ? DefaultFilePath() : std::move(filePath)) {
    Reload();
}

QString SettingsStore::DefaultFilePath() {
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Brantwick/Skylore2.conf");
}

bool SettingsStore::Reload() {
    groups_.clear();
    lastError_.clear();
    QFile file(filePath_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = file.errorString();
        return false;
    }
    return Parse(file.readAll());
}

bool SettingsStore::Parse(const QByteArray& content) {
    std::map<QString, StoredValue>* current = nullptr;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                current = nullptr; // a damaged header: its values belong to no group
                continue;
            }
            current = &groups_[Unescape(line.mid(1, line.size() - 2))];
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (current == nullptr || equals <= 0)
            continue;
        const QString name = Unescape(line.left(equals));
        const QByteArray typed = line.mid(equals + 1);
        const QByteArray payload = typed.mid(4);
        // A value whose type or content cannot be read is left out: it reads as absent.
        if (typed.startsWith(kIntegerTag)) {
            std::int32_t value = 0;
            if (ParseInteger(payload, value))
                (*current)[name] = value;
        } else if (typed.startsWith(kStringTag)) {
            (*current)[name] = Unescape(payload);
        } else if (typed.startsWith(kBinaryTag)) {
            QByteArray value;
            if (ParseHex(payload, value))
                (*current)[name] = value;
        }
    }
    return true;
}

QByteArray SettingsStore::Serialise() const {
    QByteArray out = "# Skylore preferences: typed values (int, str, bin), one per line.\n";
    for (const auto& [group, values] : groups_) {
        out += '[' + Escape(group, "[]") + "]\n";
        for (const auto& [name, value] : values) {
            out += Escape(name, "=[]") + '=';
            if (const auto* integer = std::get_if<std::int32_t>(&value))
                out += kIntegerTag + QByteArray::number(*integer);
            else if (const auto* text = std::get_if<QString>(&value))
                out += kStringTag + Escape(*text, "");
            else
                out += kBinaryTag + std::get<QByteArray>(value).toHex();
            out += '\n';
        }
    }
    return out;
}

bool SettingsStore::Save() {
    lastError_.clear();
    const QFileInfo target(filePath_);
    if (!QDir().mkpath(target.absolutePath())) {
        lastError_ = QStringLiteral("Cannot create the folder %1").arg(target.absolutePath());
        return false;
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        lastError_ = file.errorString();
        return false;
    }
    // Before anything is written: the file holds the FTP password.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        lastError_ = file.errorString();
        file.cancelWriting();
        return false;
    }
    const QByteArray content = Serialise();
    if (file.write(content) != content.size() || !file.commit()) {
        lastError_ = file.errorString();
        return false;
    }
    return true;
}

bool SettingsStore::HasGroup(const QString& group) const {
    return groups_.count(group) != 0;
}

void SettingsStore::CreateGroup(const QString& group) {
    groups_[group];
}

void SettingsStore::RemoveGroup(const QString& group) {
    const QString prefix = group + QLatin1Char('/');
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (it->first == group || it->first.startsWith(prefix))
            it = groups_.erase(it);
        else
            ++it;
    }
}

const StoredValue* SettingsStore::Value(const QString& group, const QString& name) const {
    const auto g = groups_.find(group);
    if (g == groups_.end())
        return nullptr;
    const auto v = g->second.find(name);
    return v == g->second.end() ? nullptr : &v->second;
}

void SettingsStore::SetValue(const QString& group, const QString& name, StoredValue value) {
    groups_[group][name] = std::move(value);
}

void SettingsStore::RemoveValue(const QString& group, const QString& name) {
    const auto g = groups_.find(group);
    if (g != groups_.end())
        g->second.erase(name);
}

} // namespace skylore
