#include "FlightsGridModel.h"

#include "FlightsGridColumns.h"
#include "Settings.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace skylore {

namespace {

QColor FromColorRef(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TGridRowStyle Style(const QString& font, int size, bool bold, bool italic, int text, int background) {
    TGridRowStyle s;
    s.Font = QFont(font);
    s.Font.setPointSize(std::max(size, 6) + 1);
    s.Font.setBold(bold);
    s.Font.setItalic(italic);
    s.Text = QBrush(FromColorRef(text));
    s.Background = QBrush(FromColorRef(background));
    return s;
}

// A paper clip for flights with attachments.
const QPixmap& PaperClip() {
    static const QPixmap clip = [] {
        QPixmap p(12, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(80, 80, 80), 1.4));
        QPainterPath path;
        path.moveTo(8, 5);
        path.lineTo(8, 12);
        path.arcTo(3, 9.5, 5, 5, 0, -180);
        path.lineTo(3, 3);
        path.arcTo(3, 0.5, 7, 5, 180, -180);
        path.lineTo(10, 12);
        g.drawPath(path);
        return p;
    }();
    return clip;
}

bool RightAligned(int id, const QVariant& value) {
    const TGridColumnDef* def = FindGridColumn(id);
    if (!def)
        return false;
    if (def->Display == TCellDisplay::HoursMinutes)
        return true;
    return value.isValid() && value.typeId() != QMetaType::QString && def->Display == TCellDisplay::Plain;
}

} // namespace

TGridStyles TGridStyles::FromSettings(const TSettings& s) {
    TGridStyles g;
    g.Even = Style(s.GridStyleFontNameEven, s.GridStyleFontSizeEven, s.GridStyleFontBoldEven,
                   s.GridStyleFontItalicEven, s.GridStyleTextColorEven, s.GridStyleBackgroundColorEven);
    g.Odd = Style(s.GridStyleFontNameOdd, s.GridStyleFontSizeOdd, s.GridStyleFontBoldOdd, s.GridStyleFontItalicOdd,
                  s.GridStyleTextColorOdd, s.GridStyleBackgroundColorOdd);
    g.Selected = Style(s.GridStyleFontNameSelected, s.GridStyleFontSizeSelected, s.GridStyleFontBoldSelected,
                       s.GridStyleFontItalicSelected, s.GridStyleTextColorSelected,
                       s.GridStyleBackgroundColorSelected);
    // The inactive selection takes its font from the selected row's values.
    g.Inactive = Style(s.GridStyleFontNameSelected, s.GridStyleFontSizeSelected, s.GridStyleFontBoldSelected,
                       s.GridStyleFontItalicSelected, s.GridStyleTextColorInactive,
                       s.GridStyleBackgroundColorInactive);
    return g;
}

TFlightsGridModel::TFlightsGridModel(const TFlightsDataSource& source, QObject* parent)
    : QAbstractItemModel(parent), view_(source), layout_(TGridLayout::Factory()) {
    columns_ = layout_.ShownColumns();
    view_.SetSort(layout_.Sort);
    view_.SetGroups(layout_.Groups);
    Rebuild();
}

void TFlightsGridModel::Rebuild() {
    view_.Rebuild();
    leafGroupOfRow_.clear();
    topGroups_.clear();
    groupPosition_.assign(view_.Groups().size(), 0);
    if (!view_.Groups().empty()) {
        leafGroupOfRow_.assign(static_cast<std::size_t>(view_.RowCount()), -1);
        const auto& groups = view_.Groups();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].Children.empty())
                for (int r = groups[g].FirstRow; r < groups[g].FirstRow + groups[g].RowCount; ++r)
                    leafGroupOfRow_[static_cast<std::size_t>(r)] = static_cast<int>(g);
            for (std::size_t c = 0; c < groups[g].Children.size(); ++c)
                groupPosition_[static_cast<std::size_t>(groups[g].Children[c])] = static_cast<int>(c);
        }
        topGroups_ = view_.TopGroups();
        for (std::size_t i = 0; i < topGroups_.size(); ++i)
            groupPosition_[static_cast<std::size_t>(topGroups_[i])] = static_cast<int>(i);
    }
}

void TFlightsGridModel::SetLayout(const TGridLayout& layout) {
    beginResetModel();
    layout_ = layout;
    columns_ = layout_.ShownColumns();
    view_.SetSort(layout_.Sort);
    view_.SetGroups(layout_.Groups);
    Rebuild();
    endResetModel();
}

void TFlightsGridModel::SetFilter(const TGridFilter& filter) {
    beginResetModel();
    view_.SetFilter(filter);
    Rebuild();
    endResetModel();
}

void TFlightsGridModel::Refresh() {
    beginResetModel();
    Rebuild();
    endResetModel();
}

void TFlightsGridModel::SetStyles(const TGridStyles& styles) {
    styles_ = styles;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TFlightsGridModel::ColumnId(int section) const {
    return section >= 0 && section < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(section)]
                                                                          : -1;
}

int TFlightsGridModel::SectionOf(int columnId) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == columnId)
            return static_cast<int>(i);
    return -1;
}

TFlightsGridModel::TRowKind TFlightsGridModel::Kind(const QModelIndex& index) const {
    return KindOf(index.internalId());
}

int TFlightsGridModel::ViewRow(const QModelIndex& index) const {
    return index.isValid() && Kind(index) == Flight ? IndexOf(index.internalId()) : -1;
}

int TFlightsGridModel::GroupOf(const QModelIndex& index) const {
    return index.isValid() && Kind(index) != Flight ? IndexOf(index.internalId()) : -1;
}

int TFlightsGridModel::FlightId(const QModelIndex& index) const {
    const int row = ViewRow(index);
    return row < 0 ? -1 : view_.Value(row, colFlightID).toInt();
}

QModelIndex TFlightsGridModel::IndexOfViewRow(int row, int column) const {
    if (row < 0 || row >= view_.RowCount())
        return {};
    if (view_.Groups().empty())
        return createIndex(row, column, Id(Flight, row));
    const int g = leafGroupOfRow_[static_cast<std::size_t>(row)];
    return createIndex(row - view_.Groups()[static_cast<std::size_t>(g)].FirstRow, column, Id(Flight, row));
}

QModelIndex TFlightsGridModel::IndexOfGroup(int group, int column) const {
    if (group < 0 || group >= static_cast<int>(view_.Groups().size()))
        return {};
    return createIndex(groupPosition_[static_cast<std::size_t>(group)], column, Id(Group, group));
}

QModelIndex TFlightsGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    const auto& groups = view_.Groups();
    if (!parent.isValid()) {
        if (groups.empty())
            return row < view_.RowCount() ? createIndex(row, column, Id(Flight, row)) : QModelIndex();
        return row < static_cast<int>(topGroups_.size())
                   ? createIndex(row, column, Id(Group, topGroups_[static_cast<std::size_t>(row)]))
                   : QModelIndex();
    }
    if (Kind(parent) != Group)
        return {};
    const int g = IndexOf(parent.internalId());
    const auto& group = groups[static_cast<std::size_t>(g)];
    const int children = group.Children.empty() ? group.RowCount : static_cast<int>(group.Children.size());
    if (row == children)
        return createIndex(row, column, Id(GroupFooter, g));
    if (row > children)
        return {};
    if (!group.Children.empty())
        return createIndex(row, column, Id(Group, group.Children[static_cast<std::size_t>(row)]));
    return createIndex(row, column, Id(Flight, group.FirstRow + row));
}

QModelIndex TFlightsGridModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    const auto& groups = view_.Groups();
    switch (Kind(child)) {
    case Flight:
        if (groups.empty())
            return {};
        return IndexOfGroup(leafGroupOfRow_[static_cast<std::size_t>(IndexOf(child.internalId()))]);
    case Group: {
        const int parentGroup = groups[static_cast<std::size_t>(IndexOf(child.internalId()))].Parent;
        return parentGroup < 0 ? QModelIndex() : IndexOfGroup(parentGroup);
    }
    case GroupFooter:
        return IndexOfGroup(IndexOf(child.internalId()));
    }
    return {};
}

int TFlightsGridModel::rowCount(const QModelIndex& parent) const {
    const auto& groups = view_.Groups();
    if (!parent.isValid())
        return groups.empty() ? view_.RowCount() : static_cast<int>(topGroups_.size());
    if (parent.column() != 0 || Kind(parent) != Group)
        return 0;
    const auto& group = groups[static_cast<std::size_t>(IndexOf(parent.internalId()))];
    return (group.Children.empty() ? group.RowCount : static_cast<int>(group.Children.size())) + 1;
}

int TFlightsGridModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(columns_.size());
}

QString TFlightsGridModel::GroupText(int group) const {
    const auto& g = view_.Groups()[static_cast<std::size_t>(group)];
    const TGridLayoutColumn* column = layout_.Column(g.Column);
    QString value = CellText(g.Column, g.Value);
    if (value.isEmpty())
        value = QStringLiteral("(none)");
    return QStringLiteral("%1 : %2  (%3 Flights)")
        .arg(column ? column->Caption : QString(), value)
        .arg(g.RowCount);
}

QVariant TFlightsGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int id = ColumnId(index.column());
    const TGridColumnDef* def = FindGridColumn(id);
    switch (Kind(index)) {
    case Group:
        if (role == Qt::DisplayRole && index.column() == 0)
            return GroupText(IndexOf(index.internalId()));
        if (role == Qt::FontRole) {
            QFont f = styles_.Even.Font;
            f.setBold(true);
            return f;
        }
        return {};
    case GroupFooter:
        if (role == Qt::DisplayRole) {
            // The flight count stands under the date, or first when the date is not shown.
            if (index.column() == 0 && SectionOf(colDate) < 0)
                return FooterText(colDate, view_.GroupValue(IndexOf(index.internalId()), colDate), true);
            return FooterText(id, view_.GroupValue(IndexOf(index.internalId()), id), true);
        }
        if (role == Qt::FontRole) {
            QFont f = styles_.Even.Font;
            f.setItalic(true);
            return f;
        }
        if (role == Qt::TextAlignmentRole)
            return id == colDate || (index.column() == 0 && SectionOf(colDate) < 0) ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(236, 236, 236));
        return {};
    case Flight:
        break;
    }
    const int row = IndexOf(index.internalId());
    const bool odd = row % 2 == 1;
    switch (role) {
    case Qt::DisplayRole: {
        if (def && (def->Display == TCellDisplay::Check || def->Display == TCellDisplay::Attachment))
            return {};
        QString text = CellText(id, view_.Value(row, id));
        if (id == colRemarks)
            text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        return text;
    }
    case Qt::CheckStateRole:
        if (def && def->Display == TCellDisplay::Check) {
            const QVariant v = view_.Value(row, id);
            if (v.isValid())
                return v.toBool() ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::DecorationRole:
        if (def && def->Display == TCellDisplay::Attachment && view_.Value(row, id).toBool())
            return PaperClip();
        return {};
    case Qt::ToolTipRole:
        if (id == colRemarks)
            return view_.Value(row, id);
        return {};
    case Qt::TextAlignmentRole:
        return RightAligned(id, view_.Value(row, id)) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        return (odd ? styles_.Odd : styles_.Even).Font;
    case Qt::ForegroundRole:
        return (odd ? styles_.Odd : styles_.Even).Text;
    case Qt::BackgroundRole:
        return (odd ? styles_.Odd : styles_.Even).Background;
    default:
        return {};
    }
}

QVariant TFlightsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    const int id = ColumnId(section);
    const TGridLayoutColumn* column = layout_.Column(id);
    if (!column)
        return {};
    if (role == Qt::DisplayRole)
        return FindGridColumn(id)->Display == TCellDisplay::Attachment ? QVariant() : QVariant(column->Caption);
    if (role == Qt::DecorationRole && FindGridColumn(id)->Display == TCellDisplay::Attachment)
        return PaperClip();
    if (role == Qt::ToolTipRole)
        return column->Caption;
    return {};
}

Qt::ItemFlags TFlightsGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace skylore
