/*
 * Builds, edits and stores the flights grid's layout. Factory starts from the column and band
 * definitions, and Deserialize lays saved JSON over a Factory layout, so every known column is
 * present even when the bytes leave it out. Column returns pointers into Columns, which stay valid
 * only until Columns is reordered or replaced, as MoveColumn and Deserialize do. Time columns are
 * kept visible in decimal/hours:minutes pairs through ApplyTimeDisplayMode and Offered.
 * ShownColumns derives the grid's order by walking bands first and the Columns order within each
 * band.
 */
#include "GridLayout.h"

#include "FlightsGridColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <set>

namespace skylore {

TGridLayout TGridLayout::Factory() {
    TGridLayout l;
    for (const QString& caption : FlightsGridBands())
        l.Bands.push_back({caption, true});
    // The first band starts hidden, and Deserialize never reads its visibility back, so it stays
    // hidden in every loaded layout.
    l.Bands[0].Visible = false;
    for (const TGridColumnDef& c : FlightsGridColumnDefs())
        l.Columns.push_back({c.Id, c.Caption, c.Visible, 0});
    l.Sort = {{colDate, true}, {colOffBlocks, true}};
    return l;
}

TGridLayoutColumn* TGridLayout::Column(int id) {
    for (TGridLayoutColumn& c : Columns)
        if (c.Id == id)
            return &c;
    return nullptr;
}

const TGridLayoutColumn* TGridLayout::Column(int id) const {
    // Reuses the search of the non-const overload; the pointer is handed back as const.
    return const_cast<TGridLayout*>(this)->Column(id);
}

std::vector<int> TGridLayout::ShownColumns() const {
    std::vector<int> shown;
    // Bands form the outer loop, so a column's place is its band first and its position in Columns
    // second. A column whose id has no definition is never shown.
    for (std::size_t band = 0; band < Bands.size(); ++band) {
        if (!Bands[band].Visible)
            continue;
        for (const TGridLayoutColumn& c : Columns) {
            const TGridColumnDef* def = FindGridColumn(c.Id);
            if (def && def->Band == static_cast<int>(band) && c.Visible)
                shown.push_back(c.Id);
        }
    }
    return shown;
}

bool TGridLayout::MoveColumn(int id, int before) {
    const TGridColumnDef* a = FindGridColumn(id);
    const TGridColumnDef* b = before < 0 ? nullptr : FindGridColumn(before);
    // Refuses an unknown column, an unknown target or one in another band, and a move of a column
    // before itself.
    if (!a || (before >= 0 && (!b || b->Band != a->Band)) || id == before)
        return false;
    auto it = std::find_if(Columns.begin(), Columns.end(), [id](const auto& c) { return c.Id == id; });
    if (it == Columns.end())
        return false;
    TGridLayoutColumn moved = *it;
    // Erasing first means the target is searched in the shortened vector, so its iterator is still
    // valid for the insert.
    Columns.erase(it);
    auto target = Columns.end();
    if (before >= 0) {
        target = std::find_if(Columns.begin(), Columns.end(), [before](const auto& c) { return c.Id == before; });
    } else {
        // After the last column of the band.
        for (auto i = Columns.begin(); i != Columns.end(); ++i) {
            const TGridColumnDef* d = FindGridColumn(i->Id);
            if (d && d->Band == a->Band)
                target = i + 1;
        }
    }
    Columns.insert(target, moved);
    return true;
}

void TGridLayout::ApplyTimeDisplayMode(bool decimalHours) {
    for (const TTimePair& p : TimeColumnPairs()) {
        TGridLayoutColumn* d = Column(p.Decimal);
        TGridLayoutColumn* h = Column(p.HoursMinutes);
        if (!d || !h)
            continue;
        // Example: decimal shown and hours:minutes hidden, switching to hours:minutes gives
        // pairVisible true, so the decimal column is hidden and the hours:minutes one shown. A
        // pair hidden on both sides stays hidden.
        const bool pairVisible = d->Visible || h->Visible;
        d->Visible = decimalHours && pairVisible;
        h->Visible = !decimalHours && pairVisible;
    }
}

// Static: reads only the column definitions, never a layout. A column outside the time pairs is
// offered whenever its definition allows it.
bool TGridLayout::Offered(int id, bool decimalHours) {
    const TGridColumnDef* def = FindGridColumn(id);
    if (!def || !def->Offered)
        return false;
    for (const TTimePair& p : TimeColumnPairs()) {
        if (p.Decimal == id)
            return decimalHours;
        if (p.HoursMinutes == id)
            return !decimalHours;
    }
    return true;
}

namespace {

const QString kFormat = QStringLiteral("skylore-grid-layout");

} // namespace

QByteArray TGridLayout::Serialize() const {
    QJsonObject o;
    o[QStringLiteral("format")] = kFormat;
    o[QStringLiteral("version")] = 1;
    QJsonArray bands;
    for (const TGridLayoutBand& b : Bands)
        bands.append(QJsonObject{{QStringLiteral("caption"), b.Caption}, {QStringLiteral("visible"), b.Visible}});
    o[QStringLiteral("bands")] = bands;
    QJsonArray columns;
    for (const TGridLayoutColumn& c : Columns)
        columns.append(QJsonObject{{QStringLiteral("id"), c.Id},
                                   {QStringLiteral("caption"), c.Caption},
                                   {QStringLiteral("visible"), c.Visible},
                                   {QStringLiteral("width"), c.Width}});
    o[QStringLiteral("columns")] = columns;
    QJsonArray sort;
    for (const TGridSortKey& s : Sort)
        sort.append(QJsonObject{{QStringLiteral("id"), s.Id}, {QStringLiteral("ascending"), s.Ascending}});
    o[QStringLiteral("sort")] = sort;
    QJsonArray groups;
    for (int g : Groups)
        groups.append(g);
    o[QStringLiteral("groups")] = groups;
    o[QStringLiteral("groupByBox")] = GroupByBox;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<TGridLayout> TGridLayout::Deserialize(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (o[QStringLiteral("format")].toString() != kFormat || o[QStringLiteral("version")].toInt() != 1)
        return std::nullopt;
    const QJsonArray bands = o[QStringLiteral("bands")].toArray();
    const QJsonArray columns = o[QStringLiteral("columns")].toArray();
    if (!o[QStringLiteral("bands")].isArray() || !o[QStringLiteral("columns")].isArray())
        return std::nullopt;

    TGridLayout l = Factory();
    // The band count comes from Factory. Extra saved bands are ignored, missing ones keep their
    // factory values, and band 0 keeps its factory visibility.
    for (qsizetype i = 0; i < bands.size() && i < static_cast<qsizetype>(l.Bands.size()); ++i) {
        const QJsonObject b = bands[i].toObject();
        if (b[QStringLiteral("caption")].isString())
            l.Bands[static_cast<std::size_t>(i)].Caption = b[QStringLiteral("caption")].toString();
        if (i > 0)
            l.Bands[static_cast<std::size_t>(i)].Visible = b[QStringLiteral("visible")].toBool(true);
    }
    std::vector<TGridLayoutColumn> ordered;
    std::set<int> seen;
    for (const QJsonValue& v : columns) {
        const QJsonObject c = v.toObject();
        // -1 when the id is absent or not a number. Ids without a definition are skipped, and so
        // are repeated ids, the first occurrence winning.
        const int id = c[QStringLiteral("id")].toInt(-1);
        const TGridColumnDef* def = FindGridColumn(id);
        if (!def || seen.count(id))
            continue;
        seen.insert(id);
        TGridLayoutColumn column{id, def->Caption, false, 0};
        if (c[QStringLiteral("caption")].isString())
            column.Caption = c[QStringLiteral("caption")].toString().left(100);
        // Shown only when the definition is offered. Captions are cut to 100 characters and widths
        // clamped: 5000 becomes 2000 and -3 becomes 0.
        column.Visible = def->Offered && c[QStringLiteral("visible")].toBool(false);
        column.Width = std::clamp(c[QStringLiteral("width")].toInt(0), 0, 2000);
        ordered.push_back(column);
    }
    // Known columns the bytes leave out follow in factory order, hidden and with width 0.
    // ShownColumns groups by band, so they end up at the end of their band.
    for (const TGridLayoutColumn& c : l.Columns)
        if (!seen.count(c.Id))
            ordered.push_back({c.Id, c.Caption, false, 0});
    l.Columns = std::move(ordered);

    // A missing sort array leaves no sort keys, not the factory ones. At most 16 keys are kept,
    // and unlike groups a repeated id is allowed.
    l.Sort.clear();
    for (const QJsonValue& v : o[QStringLiteral("sort")].toArray()) {
        const QJsonObject s = v.toObject();
        const int id = s[QStringLiteral("id")].toInt(-1);
        if (FindGridColumn(id) && l.Sort.size() < 16)
            l.Sort.push_back({id, s[QStringLiteral("ascending")].toBool(true)});
    }
    l.Groups.clear();
    // At most 8 distinct known ids, kept in saved order.
    for (const QJsonValue& v : o[QStringLiteral("groups")].toArray()) {
        const int id = v.toInt(-1);
        if (FindGridColumn(id) && l.Groups.size() < 8 &&
            std::find(l.Groups.begin(), l.Groups.end(), id) == l.Groups.end())
            l.Groups.push_back(id);
    }
    l.GroupByBox = o[QStringLiteral("groupByBox")].toBool(false);
    return l;
}

QStringList UserFieldCaptions(const TGridLayout& layout, bool decimalHours) {
    auto caption = [&](int id) {
        const TGridLayoutColumn* column = layout.Column(id);
        return column ? column->Caption : QString();
    };
    QStringList captions;
    // Each kind of field has four consecutive ids starting at its base, e.g. colUser1Int to
    // colUser1Int + 3. A missing column gives an empty caption, so the list always holds 16
    // entries.
    for (int i = 0; i < 4; ++i)
        captions.append(caption((decimalHours ? colUser1 : colUser1HM) + i));
    for (int base : {colUser1Bool, colUser1Int, colUser1Float})
        for (int i = 0; i < 4; ++i)
            captions.append(caption(base + i));
    return captions;
}

} // namespace skylore
