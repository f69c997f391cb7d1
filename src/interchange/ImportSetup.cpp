#include "ImportSetup.h"

#include "ImportPresetsData.h"
#include "TimeHelpers.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace skylore {

namespace {

constexpr int kSetupVersion = 1;

// The value of `key` in `object` without regard to letter case.
QJsonObject::const_iterator FindKey(const QJsonObject& object, const QString& key) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it;
    return object.end();
}

// `over` laid over `base`: keys replaced, objects merged key by key.
QJsonObject Merge(QJsonObject base, const QJsonObject& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        QString baseKey = it.key();
        for (auto b = base.begin(); b != base.end(); ++b)
            if (b.key().compare(it.key(), Qt::CaseInsensitive) == 0) {
                baseKey = b.key();
                break;
            }
        const QJsonValue old = base.value(baseKey);
        if (old.isObject() && it.value().isObject())
            base.insert(baseKey, Merge(old.toObject(), it.value().toObject()));
        else
            base.insert(baseKey, it.value());
    }
    return base;
}

QString TypeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("nothing");
    }
}

class TSetupReader {
public:
    TSetupReader(const QString& source, QStringList& problems) : source_(source), problems_(problems) {}

    void Problem(const QString& path, const QString& text) { problems_.append(source_ + ": " + path + ": " + text); }

    // One of `choices` (letter case ignored): its index, or -1 with a problem.
    int Choice(const QString& path, const QJsonValue& v, const QStringList& choices) {
        if (v.isString())
            for (int i = 0; i < choices.size(); ++i)
                if (choices[i].compare(v.toString(), Qt::CaseInsensitive) == 0)
                    return i;
        Problem(path, QStringLiteral("must be one of \"%1\", not %2")
                          .arg(choices.join(QStringLiteral("\", \"")),
                               v.isString() ? "\"" + v.toString() + "\"" : TypeName(v)));
        return -1;
    }

    std::optional<double> Date(const QString& path, const QJsonValue& v, bool& ok) {
        ok = true;
        if (v.isNull())
            return std::nullopt;
        const QDate d = v.isString() ? QDate::fromString(v.toString(), Qt::ISODate) : QDate();
        if (!d.isValid()) {
            Problem(path, QStringLiteral("must be a date YYYY-MM-DD or null"));
            ok = false;
            return std::nullopt;
        }
        return EncodeDate(d.year(), d.month(), d.day());
    }

    bool Ref(const QString& path, const QJsonValue& v, TColumnRef& ref) {
        if (v.isNull()) {
            ref.Ref = std::monostate();
            return true;
        }
        if (v.isString()) {
            ref.Ref = v.toString();
            return true;
        }
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d == std::floor(d) && d >= -1 && d < 1e6) {
                if (d < 0)
                    ref.Ref = std::monostate();
                else
                    ref.Ref = static_cast<int>(d);
                return true;
            }
        }
        Problem(path, QStringLiteral("must be a column position (0 for the first), a header text or null, not %1")
                          .arg(v.isDouble() ? QString::number(v.toDouble()) : TypeName(v)));
        return false;
    }

private:
    QString source_;
    QStringList& problems_;
};

int IndexOfName(const char* const* names, int count, const QString& key) {
    for (int i = 0; i < count; ++i)
        if (key.compare(QString::fromLatin1(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList Names(const char* const* names, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::fromLatin1(names[i]));
    return list;
}

const QStringList kEncodings = {QStringLiteral("auto"), QStringLiteral("utf-8"), QStringLiteral("windows-1252")};
const QStringList kDelimiters = {QStringLiteral("auto"), QStringLiteral("comma"), QStringLiteral("semicolon"),
                                 QStringLiteral("tab")};
const QStringList kTimeModes = {QStringLiteral("calculate"), QStringLiteral("durations"),
                                QStringLiteral("combined")};
const QStringList kCapacityFrom = {QStringLiteral("column"), QStringLiteral("durations")};

} // namespace

QStringList ImportPresetNames() {
    QStringList names;
    for (const TImportPresetData& p : ImportPresetsData())
        names.append(QString::fromLatin1(p.Name));
    return names;
}

QByteArray ImportPresetJson(const QString& name) {
    for (const TImportPresetData& p : ImportPresetsData())
        if (name.compare(QString::fromLatin1(p.Name), Qt::CaseInsensitive) == 0)
            return QByteArray(p.Json);
    return {};
}

std::optional<TImportSetup> ParseImportSetup(const QByteArray& json, const QString& source, QStringList& problems) {
    const qsizetype problemsBefore = problems.size();
    TSetupReader r(source, problems);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull() || !doc.isObject()) {
        problems.append(source + ": " +
                        (doc.isNull() ? QStringLiteral("not JSON: ") + error.errorString()
                                      : QStringLiteral("must be one JSON object")));
        return std::nullopt;
    }
    QJsonObject object = doc.object();
    const auto version = FindKey(object, QStringLiteral("skyloreImportSetup"));
    if (version == object.end()) {
        r.Problem(QStringLiteral("skyloreImportSetup"), QStringLiteral("missing: a setup starts with "
                                                                       "\"skyloreImportSetup\": 1"));
        return std::nullopt;
    }
    if (!version.value().isDouble() || version.value().toDouble() != kSetupVersion) {
        r.Problem(QStringLiteral("skyloreImportSetup"),
                  QStringLiteral("this program reads setups of version 1, not %1")
                      .arg(version.value().isDouble() ? QString::number(version.value().toDouble())
                                                      : TypeName(version.value())));
        return std::nullopt;
    }
    const auto preset = FindKey(object, QStringLiteral("preset"));
    if (preset != object.end()) {
        const QByteArray presetJson = preset.value().isString() ? ImportPresetJson(preset.value().toString()) : "";
        if (presetJson.isEmpty()) {
            r.Problem(QStringLiteral("preset"), QStringLiteral("no such preset (there are %1)")
                                                    .arg(ImportPresetNames().join(QStringLiteral(", "))));
            return std::nullopt;
        }
        QJsonObject over = object;
        over.remove(preset.key());
        object = Merge(QJsonDocument::fromJson(presetJson).object(), over);
    }

    TImportSetup s;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key().toLower();
        const QJsonValue v = it.value();
        const QString path = it.key();
        if (key == QLatin1String("skyloreimportsetup") || key == QLatin1String("preset")) {
            continue;
        } else if (key == QLatin1String("encoding")) {
            const int i = r.Choice(path, v, kEncodings);
            if (i >= 0)
                s.Encoding = static_cast<TCsvEncoding>(i);
        } else if (key == QLatin1String("delimiter")) {
            const int i = r.Choice(path, v, kDelimiters);
            if (i >= 0)
                s.Delimiter = static_cast<TCsvDelimiterChoice>(i);
        } else if (key == QLatin1String("headerafter")) {
            if (v.isNull())
                s.HeaderAfter.reset();
            else if (v.isString())
                s.HeaderAfter = v.toString();
            else
                r.Problem(path, QStringLiteral("must be a text or null, not %1").arg(TypeName(v)));
        } else if (key == QLatin1String("dateformat")) {
            const int i = r.Choice(path, v, Names(kDateFormatNames, kDateFormatCount));
            if (i >= 0)
                s.DateFormat = static_cast<TDateFormat>(i);
        } else if (key == QLatin1String("timemode")) {
            const int i = r.Choice(path, v, kTimeModes);
            if (i >= 0)
                s.TimeMode = static_cast<TTimeMode>(i);
        } else if (key == QLatin1String("calculatetakeoffsandlandings")) {
            if (v.isBool())
                s.CalculateTakeOffsAndLandings = v.toBool();
            else
                r.Problem(path, QStringLiteral("must be true or false, not %1").arg(TypeName(v)));
        } else if (key == QLatin1String("skipbefore") || key == QLatin1String("skipafter")) {
            bool ok = true;
            const auto d = r.Date(path, v, ok);
            (key == QLatin1String("skipbefore") ? s.SkipBefore : s.SkipAfter) = d;
        } else if (key == QLatin1String("capacityfrom")) {
            const int i = r.Choice(path, v, kCapacityFrom);
            if (i >= 0)
                s.CapacityFromColumn = i == 0;
        } else if (key == QLatin1String("columns") || key == QLatin1String("ownfields") ||
                   key == QLatin1String("capacitycolumns")) {
            if (!v.isObject()) {
                r.Problem(path, QStringLiteral("must be an object, not %1").arg(TypeName(v)));
                continue;
            }
            const QJsonObject inner = v.toObject();
            for (auto c = inner.begin(); c != inner.end(); ++c) {
                const QString innerPath = path + "." + c.key();
                if (key == QLatin1String("columns")) {
                    const int i = IndexOfName(kImportTargetNames, kImportTargetCount, c.key());
                    if (i < 0)
                        r.Problem(innerPath, QStringLiteral("no such column list"));
                    else
                        r.Ref(innerPath, c.value(), s.Columns[i]);
                } else if (key == QLatin1String("ownfields")) {
                    const int i = IndexOfName(kOwnFieldNames, kOwnFieldCount, c.key());
                    if (i < 0)
                        r.Problem(innerPath, QStringLiteral("no such own field (User1..User4, User1Bool.., "
                                                            "User1Int.., User1Double..)"));
                    else
                        r.Ref(innerPath, c.value(), s.OwnFields[i]);
                } else {
                    const int i = IndexOfName(kCapacityListNames, kCapacityListCount, c.key());
                    if (i < 0) {
                        r.Problem(innerPath, QStringLiteral("no such sub-tab"));
                        continue;
                    }
                    if (!c.value().isArray()) {
                        r.Problem(innerPath, QStringLiteral("must be a list, not %1").arg(TypeName(c.value())));
                        continue;
                    }
                    const QJsonArray list = c.value().toArray();
                    if (list.size() > kCapacityColumnsPerList) {
                        r.Problem(innerPath, QStringLiteral("holds %1 references; a sub-tab has six lists")
                                                 .arg(list.size()));
                        continue;
                    }
                    s.CapacityColumns[i].clear();
                    for (qsizetype k = 0; k < list.size(); ++k) {
                        TColumnRef ref;
                        if (r.Ref(innerPath + "[" + QString::number(k) + "]", list[k], ref))
                            s.CapacityColumns[i].push_back(ref);
                    }
                }
            }
        } else if (key == QLatin1String("headers")) {
            if (!v.isArray()) {
                r.Problem(path, QStringLiteral("must be a list of texts, not %1").arg(TypeName(v)));
                continue;
            }
            s.Headers.clear();
            for (const QJsonValue& h : v.toArray())
                s.Headers.append(h.toString());
        } else {
            r.Problem(path, QStringLiteral("unknown key"));
        }
    }
    if (problems.size() != problemsBefore)
        return std::nullopt;
    return s;
}

std::optional<TImportOptions> ResolveImportSetup(const TImportSetup& setup, const QStringList& headers,
                                                 const QString& source, QStringList& problems, QStringList& notes) {
    const qsizetype problemsBefore = problems.size();
    auto resolve = [&](const TColumnRef& ref, const QString& path) -> int {
        if (const int* position = std::get_if<int>(&ref.Ref)) {
            if (*position >= headers.size()) {
                problems.append(source + ": " + path +
                                QStringLiteral(": column %1 does not exist (the header line has %2 columns)")
                                    .arg(*position)
                                    .arg(headers.size()));
                return -1;
            }
            return *position;
        }
        if (const QString* text = std::get_if<QString>(&ref.Ref)) {
            const QString wanted = text->trimmed();
            for (int i = 0; i < headers.size(); ++i)
                if (headers[i].trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                    return i;
            notes.append(source + ": " + path + QStringLiteral(": no column is headed \"%1\"; left unassigned")
                                                    .arg(*text));
        }
        return -1;
    };
    TImportOptions o;
    for (int i = 0; i < kImportTargetCount; ++i)
        o.Columns[i] = resolve(setup.Columns[i], "columns." + QString::fromLatin1(kImportTargetNames[i]));
    for (int i = 0; i < kOwnFieldCount; ++i)
        o.OwnFields[i] = resolve(setup.OwnFields[i], "ownFields." + QString::fromLatin1(kOwnFieldNames[i]));
    for (int l = 0; l < kCapacityListCount; ++l)
        for (std::size_t k = 0; k < setup.CapacityColumns[l].size() && k < kCapacityColumnsPerList; ++k)
            o.CapacityColumns[l][k] =
                resolve(setup.CapacityColumns[l][k], "capacityColumns." + QString::fromLatin1(kCapacityListNames[l]) +
                                                         "[" + QString::number(k) + "]");
    o.DateFormat = setup.DateFormat;
    o.TimeMode = setup.TimeMode;
    o.CalculateTakeOffsAndLandings = setup.CalculateTakeOffsAndLandings;
    o.SkipBefore = setup.SkipBefore;
    o.SkipAfter = setup.SkipAfter;
    o.CapacityFromColumn = setup.CapacityFromColumn;
    if (problems.size() != problemsBefore)
        return std::nullopt;
    return o;
}

QByteArray SaveImportSetup(const TImportOptions& options, const QStringList& headers, TCsvEncoding encoding,
                           TCsvDelimiterChoice delimiter, const std::optional<QString>& headerAfter) {
    auto ref = [](int column) { return column < 0 ? QJsonValue() : QJsonValue(column); };
    auto date = [](const std::optional<double>& d) {
        if (!d)
            return QJsonValue();
        const CalendarDate c = DecodeDate(*d);
        return QJsonValue(QDate(c.year, c.month, c.day).toString(Qt::ISODate));
    };
    QJsonObject o;
    o.insert(QStringLiteral("skyloreImportSetup"), kSetupVersion);
    o.insert(QStringLiteral("encoding"), kEncodings[static_cast<int>(encoding)]);
    o.insert(QStringLiteral("delimiter"), kDelimiters[static_cast<int>(delimiter)]);
    o.insert(QStringLiteral("headerAfter"), headerAfter ? QJsonValue(*headerAfter) : QJsonValue());
    o.insert(QStringLiteral("dateFormat"), options.DateFormat == TDateFormat::None
                                               ? QJsonValue()
                                               : QJsonValue(QString::fromLatin1(
                                                     kDateFormatNames[static_cast<int>(options.DateFormat)])));
    o.insert(QStringLiteral("timeMode"), kTimeModes[static_cast<int>(options.TimeMode)]);
    o.insert(QStringLiteral("calculateTakeOffsAndLandings"), options.CalculateTakeOffsAndLandings);
    o.insert(QStringLiteral("skipBefore"), date(options.SkipBefore));
    o.insert(QStringLiteral("skipAfter"), date(options.SkipAfter));
    o.insert(QStringLiteral("capacityFrom"), kCapacityFrom[options.CapacityFromColumn ? 0 : 1]);
    QJsonObject columns, own, capacity;
    for (int i = 0; i < kImportTargetCount; ++i)
        columns.insert(QString::fromLatin1(kImportTargetNames[i]), ref(options.Columns[i]));
    for (int i = 0; i < kOwnFieldCount; ++i)
        own.insert(QString::fromLatin1(kOwnFieldNames[i]), ref(options.OwnFields[i]));
    for (int l = 0; l < kCapacityListCount; ++l) {
        QJsonArray list;
        for (const int c : options.CapacityColumns[l])
            list.append(ref(c));
        capacity.insert(QString::fromLatin1(kCapacityListNames[l]), list);
    }
    o.insert(QStringLiteral("columns"), columns);
    o.insert(QStringLiteral("ownFields"), own);
    o.insert(QStringLiteral("capacityColumns"), capacity);
    o.insert(QStringLiteral("headers"), QJsonArray::fromStringList(headers));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace skylore
