#include "GridFilter.h"

#include "FlightsGridColumns.h"
#include "LocaleFormat.h"
#include "TimeHelpers.h"

#include <QDate>
#include <QRegularExpression>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace skylore {

TFilterNode TFilterNode::Condition(int column, TFilterOp op, QVariant value) {
    TFilterNode n;
    n.Kind = TKind::Condition;
    n.Column = column;
    n.Op = op;
    n.Value = std::move(value);
    return n;
}

TFilterNode TFilterNode::All(std::vector<TFilterNode> children) {
    TFilterNode n;
    n.Kind = TKind::And;
    n.Children = std::move(children);
    return n;
}

TFilterNode TFilterNode::Any(std::vector<TFilterNode> children) {
    TFilterNode n;
    n.Kind = TKind::Or;
    n.Children = std::move(children);
    return n;
}

bool WildcardMatch(const QString& text, const QString& pattern) {
    // Iterative matching with one backtracking point for the last "*".
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() &&
            (pattern[p] == QLatin1Char('?') ||
             (pattern[p] != QLatin1Char('*') && pattern[p].toCaseFolded() == text[t].toCaseFolded()))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

namespace {

const char* const kOps[] = {"=", "<>", "<", "<=", ">", ">=", "like", "not like"};

// -1, 0, 1; nullopt when the two cannot be compared (an empty cell).
std::optional<int> Compare(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || a.isNull())
        return std::nullopt;
    const bool numeric = a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString;
    if (numeric) {
        const double x = a.toDouble(), y = b.toDouble();
        // Date-time values compare to the minute's precision of what is shown.
        if (std::fabs(x - y) < 1e-9)
            return 0;
        return x < y ? -1 : 1;
    }
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool Evaluate(const TFilterNode& n, const std::function<QVariant(int)>& value) {
    switch (n.Kind) {
    case TFilterNode::TKind::And:
        for (const TFilterNode& c : n.Children)
            if (!Evaluate(c, value))
                return false;
        return true;
    case TFilterNode::TKind::Or:
        if (n.Children.empty())
            return true;
        for (const TFilterNode& c : n.Children)
            if (Evaluate(c, value))
                return true;
        return false;
    case TFilterNode::TKind::Condition:
        break;
    }
    const QVariant v = value(n.Column);
    if (n.Op == TFilterOp::Like || n.Op == TFilterOp::NotLike) {
        const bool match = WildcardMatch(CellText(n.Column, v), n.Value.toString());
        return n.Op == TFilterOp::Like ? match : !match;
    }
    const std::optional<int> c = Compare(v, n.Value);
    if (!c)
        return n.Op == TFilterOp::NotEqual;
    switch (n.Op) {
    case TFilterOp::Equal: return *c == 0;
    case TFilterOp::NotEqual: return *c != 0;
    case TFilterOp::Less: return *c < 0;
    case TFilterOp::LessOrEqual: return *c <= 0;
    case TFilterOp::Greater: return *c > 0;
    case TFilterOp::GreaterOrEqual: return *c >= 0;
    default: return false;
    }
}

QString ValueText(int column, const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return QStringLiteral("'") + value.toString() + QStringLiteral("'");
    const QString shown = CellText(column, value);
    return shown.isEmpty() ? value.toString() : shown;
}

QString NodeText(const TFilterNode& n, bool top) {
    if (n.Kind == TFilterNode::TKind::Condition) {
        const TGridColumnDef* def = FindGridColumn(n.Column);
        const QString caption = def ? def->Caption : QString::number(n.Column);
        return QStringLiteral("(%1 %2 %3)")
            .arg(caption, QString::fromLatin1(kOps[static_cast<int>(n.Op)]), ValueText(n.Column, n.Value));
    }
    QStringList parts;
    for (const TFilterNode& c : n.Children)
        parts << NodeText(c, false);
    const QString joined =
        parts.join(n.Kind == TFilterNode::TKind::And ? QStringLiteral(" and ") : QStringLiteral(" or "));
    return top || parts.size() < 2 ? joined : QStringLiteral("(") + joined + QStringLiteral(")");
}

QJsonValue ValueJson(const QVariant& v) {
    QJsonObject o;
    switch (v.typeId()) {
    case QMetaType::QString: o[QStringLiteral("text")] = v.toString(); break;
    case QMetaType::Bool: o[QStringLiteral("bool")] = v.toBool(); break;
    default: o[QStringLiteral("number")] = v.toDouble(); break;
    }
    return o;
}

std::optional<QVariant> ValueFromJson(const QJsonValue& j) {
    const QJsonObject o = j.toObject();
    if (o.contains(QStringLiteral("text")) && o[QStringLiteral("text")].isString())
        return QVariant(o[QStringLiteral("text")].toString());
    if (o.contains(QStringLiteral("bool")) && o[QStringLiteral("bool")].isBool())
        return QVariant(o[QStringLiteral("bool")].toBool());
    if (o.contains(QStringLiteral("number")) && o[QStringLiteral("number")].isDouble())
        return QVariant(o[QStringLiteral("number")].toDouble());
    return std::nullopt;
}

QJsonObject NodeJson(const TFilterNode& n) {
    QJsonObject o;
    if (n.Kind == TFilterNode::TKind::Condition) {
        o[QStringLiteral("column")] = n.Column;
        o[QStringLiteral("op")] = QString::fromLatin1(kOps[static_cast<int>(n.Op)]);
        o[QStringLiteral("value")] = ValueJson(n.Value);
        return o;
    }
    QJsonArray children;
    for (const TFilterNode& c : n.Children)
        children.append(NodeJson(c));
    o[n.Kind == TFilterNode::TKind::And ? QStringLiteral("and") : QStringLiteral("or")] = children;
    return o;
}

std::optional<TFilterNode> NodeFromJson(const QJsonValue& j, int depth) {
    if (!j.isObject() || depth > 64)
        return std::nullopt;
    const QJsonObject o = j.toObject();
    for (const QString& key : {QStringLiteral("and"), QStringLiteral("or")}) {
        if (!o.contains(key))
            continue;
        if (!o[key].isArray())
            return std::nullopt;
        std::vector<TFilterNode> children;
        for (const QJsonValue& c : o[key].toArray()) {
            auto child = NodeFromJson(c, depth + 1);
            if (!child)
                return std::nullopt;
            children.push_back(std::move(*child));
        }
        return key == QStringLiteral("and") ? TFilterNode::All(std::move(children))
                                            : TFilterNode::Any(std::move(children));
    }
    const int column = o[QStringLiteral("column")].toInt(-1);
    if (!FindGridColumn(column))
        return std::nullopt;
    const QString op = o[QStringLiteral("op")].toString();
    int index = -1;
    for (int i = 0; i < 8; ++i)
        if (op == QString::fromLatin1(kOps[i]))
            index = i;
    const auto value = ValueFromJson(o[QStringLiteral("value")]);
    if (index < 0 || !value)
        return std::nullopt;
    return TFilterNode::Condition(column, static_cast<TFilterOp>(index), *value);
}

} // namespace

int TGridFilter::CountConditions(const TFilterNode& node) {
    if (node.Kind == TFilterNode::TKind::Condition)
        return 1;
    int n = 0;
    for (const TFilterNode& c : node.Children)
        n += CountConditions(c);
    return n;
}

void TGridFilter::SetColumnText(int column, const QString& pattern) {
    std::vector<TFilterNode> parts;
    if (root_) {
        if (root_->Kind == TFilterNode::TKind::And)
            parts = root_->Children;
        else if (CountConditions(*root_) > 0)
            parts.push_back(*root_);
    }
    std::erase_if(parts, [column](const TFilterNode& n) {
        return n.Kind == TFilterNode::TKind::Condition && n.Column == column && n.Op == TFilterOp::Like;
    });
    if (!pattern.isEmpty()) {
        // A pattern without wildcards matches the beginning of the text.
        const bool wild = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
        parts.push_back(TFilterNode::Condition(column, TFilterOp::Like, wild ? pattern : pattern + QLatin1Char('*')));
    }
    if (parts.empty())
        root_.reset();
    else
        root_ = TFilterNode::All(std::move(parts));
}

QString TGridFilter::ColumnText(int column) const {
    if (!root_ || root_->Kind != TFilterNode::TKind::And)
        return {};
    for (const TFilterNode& n : root_->Children)
        if (n.Kind == TFilterNode::TKind::Condition && n.Column == column && n.Op == TFilterOp::Like) {
            return n.Value.toString();
        }
    return {};
}

bool TGridFilter::Accepts(const std::function<QVariant(int)>& value) const {
    if (!Active())
        return true;
    return Evaluate(*root_, value);
}

QString TGridFilter::Text() const {
    if (IsEmpty())
        return {};
    return NodeText(*root_, true);
}

QJsonObject TGridFilter::ToJson() const {
    QJsonObject o;
    o[QStringLiteral("format")] = QStringLiteral("skylore-grid-filter");
    o[QStringLiteral("version")] = 1;
    o[QStringLiteral("active")] = active_;
    if (root_)
        o[QStringLiteral("root")] = NodeJson(*root_);
    return o;
}

std::optional<TGridFilter> TGridFilter::FromJson(const QJsonObject& json) {
    if (json[QStringLiteral("format")].toString() != QStringLiteral("skylore-grid-filter") ||
        json[QStringLiteral("version")].toInt() != 1)
        return std::nullopt;
    TGridFilter f;
    f.active_ = json[QStringLiteral("active")].toBool(true);
    if (json.contains(QStringLiteral("root"))) {
        auto root = NodeFromJson(json[QStringLiteral("root")], 0);
        if (!root)
            return std::nullopt;
        f.root_ = std::move(*root);
    }
    return f;
}

QByteArray TGridFilter::Serialize() const {
    return QJsonDocument(ToJson()).toJson(QJsonDocument::Compact);
}

std::optional<TGridFilter> TGridFilter::Deserialize(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return FromJson(doc.object());
}

TGridFilter FlightsBefore(double date, double offBlocks) {
    TGridFilter f;
    f.SetRoot(TFilterNode::Any({TFilterNode::Condition(colDate, TFilterOp::Less, std::floor(date)),
                                TFilterNode::All({TFilterNode::Condition(colDate, TFilterOp::Equal, std::floor(date)),
                                                  TFilterNode::Condition(colOffBlocks, TFilterOp::Less, offBlocks)})}));
    return f;
}

TGridFilter FlightsAfter(double date, double offBlocks) {
    TGridFilter f;
    f.SetRoot(TFilterNode::Any({TFilterNode::Condition(colDate, TFilterOp::Greater, std::floor(date)),
                                TFilterNode::All({TFilterNode::Condition(colDate, TFilterOp::Equal, std::floor(date)),
                                                  TFilterNode::Condition(colOffBlocks, TFilterOp::Greater, offBlocks)})}));
    return f;
}

TGridFilter FlightsWithinPriorDays(double date, int days) {
    TGridFilter f;
    const double d = std::floor(date);
    f.SetRoot(TFilterNode::All({TFilterNode::Condition(colDate, TFilterOp::GreaterOrEqual, d - days),
                                TFilterNode::Condition(colDate, TFilterOp::LessOrEqual, d)}));
    return f;
}

} // namespace skylore

namespace skylore {

std::optional<QVariant> ParseFilterValue(int column, const QString& text) {
    const TGridColumnDef* def = FindGridColumn(column);
    if (!def)
        return std::nullopt;
    const QString t = text.trimmed();
    switch (def->Display) {
    case TCellDisplay::Date: {
        const QDate d = QDate::fromString(t, CurrentLocaleFormat().ShortDateFormat);
        if (!d.isValid())
            return std::nullopt;
        return QVariant(static_cast<double>(QDate(1899, 12, 30).daysTo(d)));
    }
    case TCellDisplay::HoursMinutes: {
        static const QRegularExpression clock(QStringLiteral("^\\d{1,5}(:\\d{1,2})?$"));
        if (!clock.match(t).hasMatch())
            return std::nullopt;
        return QVariant(ParseHoursMinutes(t.toStdString()));
    }
    case TCellDisplay::Check:
    case TCellDisplay::Attachment: {
        const QString l = t.toLower();
        if (l == QStringLiteral("yes") || l == QStringLiteral("true") || l == QStringLiteral("1"))
            return QVariant(true);
        if (l == QStringLiteral("no") || l == QStringLiteral("false") || l == QStringLiteral("0"))
            return QVariant(false);
        return std::nullopt;
    }
    case TCellDisplay::Plain:
        break;
    }
    const TColumnValueType type = FlightsGridColumns()[static_cast<std::size_t>(column)].Type;
    if (type == TColumnValueType::Text)
        return QVariant(t);
    QString number = t;
    number.replace(CurrentLocaleFormat().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return QVariant(v);
}

QString FilterValueText(int column, const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    const QString shown = CellText(column, value);
    return shown.isEmpty() ? value.toString() : shown;
}

} // namespace skylore
