#include "FlightsGrid.h"

#include "FlightsGridColumns.h"
#include "FrmFilterBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skylore {

// ---------------------------------------------------------------------------
// The header: band captions, column captions and the filter texts.

// A filter text. Enter applies the filter and ends there: passed on to the
// grid, it would also open the flight under the cursor.
class TFilterEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(TFlightsGrid& grid) : QHeaderView(Qt::Horizontal), grid_(grid) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionsMovable(true);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setContextMenuPolicy(Qt::CustomContextMenu);
        filterTimer_.setSingleShot(true);
        filterTimer_.setInterval(250);
        connect(&filterTimer_, &QTimer::timeout, this, [this] { ApplyFilterTexts(); });
        connect(this, &QHeaderView::sectionResized, this, [this] { PlaceEdits(); });
        connect(this, &QHeaderView::geometriesChanged, this, [this] { PlaceEdits(); });
    }

    int BandHeight() const { return fontMetrics().height() + 8; }
    int CaptionHeight() const { return fontMetrics().height() + 10; }
    int FilterHeight() const { return fontMetrics().height() + 10; }

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(BandHeight() + CaptionHeight() + FilterHeight());
        return s;
    }

    // One filter text per shown column, filled from the grid's filter. The
    // edits are reused: the one the user is typing in may be the sender of
    // the signal that brought us here, so none is deleted on the spot.
    void RebuildEdits() {
        while (static_cast<int>(edits_.size()) > count()) {
            edits_.back()->hide();
            edits_.back()->deleteLater();
            edits_.pop_back();
        }
        while (static_cast<int>(edits_.size()) < count()) {
            auto* edit = new TFilterEdit(viewport());
            edit->setFrame(false);
            edit->setPlaceholderText(QStringLiteral("*"));
            edit->setToolTip(QStringLiteral("Filter: \"*\" stands for any text, \"?\" for one character"));
            connect(edit, &QLineEdit::textEdited, this, [this] { filterTimer_.start(); });
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                filterTimer_.stop();
                ApplyFilterTexts();
            });
            edit->show();
            edits_.push_back(edit);
        }
        for (int section = 0; section < count(); ++section) {
            const int id = grid_.Model().ColumnId(section);
            QLineEdit* edit = edits_[static_cast<std::size_t>(section)];
            edit->setAccessibleName(
                QStringLiteral("Filter %1").arg(grid_.Model().headerData(section, Qt::Horizontal, Qt::ToolTipRole).toString()));
            const QString text = grid_.Filter().ColumnText(id);
            if (edit->text() != text)
                edit->setText(text);
            const TGridColumnDef* def = FindGridColumn(id);
            edit->setEnabled(def && def->Display != TCellDisplay::Attachment);
        }
        PlaceEdits();
    }

    void PlaceEdits() {
        const int y = BandHeight() + CaptionHeight();
        for (int section = 0; section < static_cast<int>(edits_.size()); ++section) {
            QLineEdit* edit = edits_[static_cast<std::size_t>(section)];
            edit->setGeometry(sectionViewportPosition(section) + 1, y + 1, sectionSize(section) - 2,
                              FilterHeight() - 2);
            edit->setVisible(!isSectionHidden(section));
        }
        viewport()->update();
    }

    // The band of a section (-1 for none) and the x range of a band.
    int BandOfSection(int section) const {
        const TGridColumnDef* def = FindGridColumn(grid_.Model().ColumnId(section));
        return def ? def->Band : -1;
    }

    int BandAt(const QPoint& pos) const {
        const int section = logicalIndexAt(pos);
        return section < 0 ? -1 : BandOfSection(section);
    }

    QLineEdit* Edit(int section) const {
        return section >= 0 && section < static_cast<int>(edits_.size()) ? edits_[static_cast<std::size_t>(section)]
                                                                          : nullptr;
    }

    int lastPressY = 0;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, QRect(rect.x(), BandHeight(), rect.width(), CaptionHeight()), logicalIndex);
    }

    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        QPainter p(viewport());
        // Bands: one caption over the run of columns that belong to it.
        const TGridLayout& layout = grid_.Model().Layout();
        int section = 0;
        while (section < count()) {
            const int band = BandOfSection(section);
            int last = section;
            while (last + 1 < count() && BandOfSection(last + 1) == band)
                ++last;
            const int x = sectionViewportPosition(section);
            const int right = sectionViewportPosition(last) + sectionSize(last);
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.rect = QRect(x, 0, right - x, BandHeight());
            option.text = band >= 0 && band < static_cast<int>(layout.Bands.size())
                              ? layout.Bands[static_cast<std::size_t>(band)].Caption
                              : QString();
            option.textAlignment = Qt::AlignCenter;
            option.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &option, &p, this);
            section = last + 1;
        }
        // The filter row's background.
        p.fillRect(QRect(0, BandHeight() + CaptionHeight(), viewport()->width(), FilterHeight()),
                   palette().base());
    }

    void mousePressEvent(QMouseEvent* event) override {
        lastPressY = static_cast<int>(event->position().y());
        QHeaderView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // A double click on a header never opens a flight; on a section
        // border it still fits the column.
        QHeaderView::mouseDoubleClickEvent(event);
    }

private:
    void ApplyFilterTexts() {
        TGridFilter filter = grid_.Filter();
        for (int section = 0; section < static_cast<int>(edits_.size()); ++section)
            filter.SetColumnText(grid_.Model().ColumnId(section), edits_[static_cast<std::size_t>(section)]->text());
        filter.SetActive(true);
        QLineEdit* focused = nullptr;
        int cursor = 0;
        for (QLineEdit* e : edits_)
            if (e->hasFocus()) {
                focused = e;
                cursor = e->cursorPosition();
            }
        const int section = focused ? static_cast<int>(std::find(edits_.begin(), edits_.end(), focused) - edits_.begin()) : -1;
        grid_.SetFilter(filter);
        if (section >= 0 && section < static_cast<int>(edits_.size())) {
            edits_[static_cast<std::size_t>(section)]->setFocus();
            edits_[static_cast<std::size_t>(section)]->setCursorPosition(cursor);
        }
    }

    TFlightsGrid& grid_;
    std::vector<QLineEdit*> edits_;
    QTimer filterTimer_;
};

// ---------------------------------------------------------------------------
// The footer: the sums of all shown flights under their columns.

class TGridFooter : public QWidget {
public:
    TGridFooter(TFlightsGrid& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
        setFixedHeight(fontMetrics().height() + 8);
        setAutoFillBackground(true);
    }

    void Recompute() {
        texts_.clear();
        const TFlightsGridModel& m = grid_.Model();
        for (int id : m.Columns())
            texts_.push_back(FooterText(id, m.View().FooterValue(id), false));
        // The flight count stands under the date, or first when the date is not shown.
        countSection_ = m.SectionOf(colDate);
        if (countSection_ < 0 && !texts_.empty() && texts_.front().isEmpty()) {
            texts_.front() = FooterText(colDate, m.View().FooterValue(colDate), false);
            countSection_ = 0;
        }
        update();
    }

    const std::vector<QString>& Texts() const { return texts_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::WindowText));
        const QHeaderView* header = grid_.Tree()->header();
        const int offset = grid_.Tree()->frameWidth();
        for (int section = 0; section < static_cast<int>(texts_.size()); ++section) {
            if (header->isSectionHidden(section) || texts_[static_cast<std::size_t>(section)].isEmpty())
                continue;
            const bool count = section == countSection_;
            // The count may run on over the columns after it that show no sum.
            int width = header->sectionSize(section);
            if (count)
                for (int next = section + 1;
                     next < static_cast<int>(texts_.size()) && texts_[static_cast<std::size_t>(next)].isEmpty(); ++next)
                    width += header->sectionSize(next);
            const QRect cell(offset + header->sectionViewportPosition(section) + 3, 0, width - 6, height());
            p.drawText(cell, (count ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                       texts_[static_cast<std::size_t>(section)]);
        }
    }

private:
    TFlightsGrid& grid_;
    std::vector<QString> texts_;
    int countSection_ = -1;
};

// Vertical grid lines between the cells.
class TGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(200, 200, 200));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

void TGridTree::keyPressEvent(QKeyEvent* event) {
    if (OnKey && OnKey(event))
        return;
    QTreeView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

namespace {

int DefaultWidth(int id) {
    const TGridColumnDef* def = FindGridColumn(id);
    if (!def)
        return 60;
    switch (def->Display) {
    case TCellDisplay::Attachment: return 22;
    case TCellDisplay::Check: return 70;
    case TCellDisplay::Date: return 85;
    case TCellDisplay::HoursMinutes: return 55;
    case TCellDisplay::Plain: break;
    }
    if (id == colRemarks)
        return 260;
    if (id == colP1 || id == colP2 || id == colACTtypeDescription || id == colFlightCategory)
        return 120;
    return 60;
}

} // namespace

TFlightsGrid::TFlightsGrid(const TFlightsDataSource& source, Prompt& prompt, QWidget* parent)
    : QWidget(parent), source_(source), prompt_(&prompt) {
    model_ = new TFlightsGridModel(source_, this);
    tree_ = new TGridTree;
    header_ = new TGridHeader(*this);
    tree_->setHeader(header_);
    tree_->setModel(model_);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAllColumnsShowFocus(true);
    tree_->setItemDelegate(new TGridDelegate(tree_));
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setExpandsOnDoubleClick(true);

    footer_ = new TGridFooter(*this, this);

    groupBox_ = new QWidget;
    groupBoxLayout_ = new QHBoxLayout(groupBox_);
    groupBoxLayout_->setContentsMargins(6, 4, 6, 4);
    groupBox_->setVisible(false);

    filterBar_ = new QWidget;
    auto* filterLayout = new QHBoxLayout(filterBar_);
    filterLayout->setContentsMargins(6, 2, 6, 2);
    filterActive_ = new QCheckBox;
    filterActive_->setToolTip(QStringLiteral("Apply the filter"));
    filterActive_->setAccessibleName(QStringLiteral("Apply the filter"));
    filterText_ = new QLabel;
    filterText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filterClear_ = new QPushButton(QStringLiteral("C&lear Filter"));
    filterClear_->setAutoDefault(false);
    auto* filterEdit = new QPushButton(QStringLiteral("Edit &Filter..."));
    filterEdit->setAutoDefault(false);
    filterLayout->addWidget(filterActive_);
    filterLayout->addWidget(filterText_, 1);
    filterLayout->addWidget(filterEdit);
    filterLayout->addWidget(filterClear_);
    connect(filterEdit, &QPushButton::clicked, this, [this] { EditFilter(); });
    filterBar_->setVisible(false);
    connect(filterActive_, &QCheckBox::toggled, this, [this](bool on) {
        TGridFilter f = Filter();
        f.SetActive(on);
        SetFilter(f);
    });
    connect(filterClear_, &QPushButton::clicked, this, [this] { ClearFilter(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(groupBox_);
    layout->addWidget(tree_, 1);
    layout->addWidget(footer_);
    layout->addWidget(filterBar_);

    connect(header_, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (!applying_)
            widths_[model_->ColumnId(section)] = size;
        footer_->update();
    });
    connect(tree_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    // A column dragged to another place moves within its band; the model
    // takes the new order and the header shows it in logical order again.
    connect(header_, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
        if (applying_)
            return;
        const int id = model_->ColumnId(logical);
        const int after = newVisual + 1 < header_->count() ? model_->ColumnId(header_->logicalIndex(newVisual + 1)) : -1;
        const int prior = newVisual > 0 ? model_->ColumnId(header_->logicalIndex(newVisual - 1)) : -1;
        {
            const QSignalBlocker block(header_);
            header_->moveSection(newVisual, oldVisual);
        }
        const TGridColumnDef* moved = FindGridColumn(id);
        const TGridColumnDef* next = FindGridColumn(after);
        const TGridColumnDef* previous = FindGridColumn(prior);
        if (!moved)
            return;
        int before = 0;
        if (next && next->Band == moved->Band)
            before = after;
        else if (previous && previous->Band == moved->Band)
            before = -1; // the end of its band
        else
            return; // columns stay in their band
        TGridLayout l = CurrentLayout();
        if (l.MoveColumn(id, before))
            ApplyLayout(l);
    });
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        // Only a click on a column's caption sorts.
        if (header_->lastPressY < header_->BandHeight() ||
            header_->lastPressY >= header_->BandHeight() + header_->CaptionHeight())
            return;
        const int id = model_->ColumnId(section);
        const TGridColumnDef* def = FindGridColumn(id);
        if (!def || def->Display == TCellDisplay::Attachment)
            return;
        const auto& sort = model_->Layout().Sort;
        const bool ascending = sort.empty() || sort.front().Id != id || !sort.front().Ascending;
        SortBy(id, ascending);
    });
    connect(header_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (pos.y() < header_->BandHeight()) {
            const int band = header_->BandAt(pos);
            if (band >= 0 && OnBandMenu)
                OnBandMenu(header_->mapToGlobal(pos), band);
        } else {
            const int section = header_->logicalIndexAt(pos);
            if (section >= 0 && OnColumnMenu)
                OnColumnMenu(header_->mapToGlobal(pos), model_->ColumnId(section));
        }
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = tree_->indexAt(pos);
        if (!index.isValid() || model_->Kind(index) != TFlightsGridModel::Flight)
            return;
        tree_->setCurrentIndex(index);
        if (OnRowMenu)
            OnRowMenu(tree_->viewport()->mapToGlobal(pos));
    });
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (model_->Kind(index) == TFlightsGridModel::Flight && OnEditFlight)
            OnEditFlight();
    });
    tree_->OnKey = [this](QKeyEvent* e) {
        const auto mods = e->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier) {
            if (e->matches(QKeySequence::Copy)) {
                CopySelection();
                return true;
            }
            return false;
        }
        if (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Plus && (e->modifiers() & Qt::KeypadModifier))) {
            if (OnInsertKey)
                OnInsertKey();
            return true;
        }
        if (e->key() == Qt::Key_Delete) {
            if (OnDeleteKey)
                OnDeleteKey();
            return true;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            model_->Kind(tree_->currentIndex()) == TFlightsGridModel::Flight) {
            if (OnEditFlight)
                OnEditFlight();
            return true;
        }
        return false;
    };
    ModelReset(-1);
}

TFlightsGrid::~TFlightsGrid() = default;

void TFlightsGrid::ModelReset(int focusFlight) {
    applying_ = true;
    const auto& groups = model_->View().Groups();
    tree_->setRootIsDecorated(!groups.empty());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const QModelIndex index = model_->IndexOfGroup(static_cast<int>(g));
        tree_->setFirstColumnSpanned(index.row(), index.parent(), true);
    }
    UpdateWidths();
    header_->RebuildEdits();
    const auto& sort = model_->Layout().Sort;
    const int section = sort.empty() ? -1 : model_->SectionOf(sort.front().Id);
    header_->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        header_->setSortIndicator(section, sort.front().Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    footer_->Recompute();
    UpdateGroupBox();
    UpdateFilterBar();
    applying_ = false;
    if (focusFlight >= 0)
        FocusFlight(focusFlight);
}

void TFlightsGrid::UpdateWidths() {
    const auto& columns = model_->Columns();
    for (std::size_t section = 0; section < columns.size(); ++section) {
        const int id = columns[section];
        auto it = widths_.find(id);
        header_->resizeSection(static_cast<int>(section), it != widths_.end() && it->second > 0 ? it->second : DefaultWidth(id));
        if (FindGridColumn(id) && FindGridColumn(id)->Display == TCellDisplay::Attachment)
            header_->setSectionResizeMode(static_cast<int>(section), QHeaderView::Fixed);
        else
            header_->setSectionResizeMode(static_cast<int>(section), QHeaderView::Interactive);
    }
}

TGridLayout TFlightsGrid::CurrentLayout() const {
    TGridLayout l = model_->Layout();
    for (TGridLayoutColumn& c : l.Columns) {
        auto it = widths_.find(c.Id);
        c.Width = it != widths_.end() ? it->second : 0;
    }
    l.GroupByBox = GroupByBoxVisible();
    return l;
}

void TFlightsGrid::ApplyLayout(const TGridLayout& layout) {
    const int focus = FocusedFlightId();
    widths_.clear();
    for (const TGridLayoutColumn& c : layout.Columns)
        if (c.Width > 0)
            widths_[c.Id] = c.Width;
    model_->SetLayout(layout);
    groupBox_->setVisible(layout.GroupByBox || !layout.Groups.empty());
    ModelReset(focus);
    Changed();
}

void TFlightsGrid::ApplyTimeDisplayMode(bool decimalHours) {
    decimalHours_ = decimalHours;
    TGridLayout l = CurrentLayout();
    l.ApplyTimeDisplayMode(decimalHours);
    ApplyLayout(l);
}

void TFlightsGrid::SetStyles(const TGridStyles& styles) {
    model_->SetStyles(styles);
    QPalette p = tree_->palette();
    p.setBrush(QPalette::Active, QPalette::Highlight, styles.Selected.Background);
    p.setBrush(QPalette::Active, QPalette::HighlightedText, styles.Selected.Text);
    p.setBrush(QPalette::Inactive, QPalette::Highlight, styles.Inactive.Background);
    p.setBrush(QPalette::Inactive, QPalette::HighlightedText, styles.Inactive.Text);
    tree_->setPalette(p);
    tree_->setFont(styles.Even.Font);
}

void TFlightsGrid::SetFilter(const TGridFilter& filter) {
    const int focus = FocusedFlightId();
    model_->SetFilter(filter);
    ModelReset(focus);
    if (FocusedFlightId() < 0)
        FocusLast();
    Changed();
}

void TFlightsGrid::Refresh() {
    const int focus = FocusedFlightId();
    model_->Refresh();
    ModelReset(focus);
}

int TFlightsGrid::FocusedFlightId() const {
    return model_->FlightId(tree_->currentIndex());
}

bool TFlightsGrid::FocusViewRow(int row) {
    if (row < 0 || row >= model_->View().RowCount())
        return false;
    const QModelIndex index = model_->IndexOfViewRow(row);
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        tree_->expand(p);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    return true;
}

bool TFlightsGrid::FocusFlight(int flightId) {
    return FocusViewRow(model_->View().RowOfFlight(flightId));
}

void TFlightsGrid::FocusFirst() {
    FocusViewRow(0);
}

void TFlightsGrid::FocusLast() {
    FocusViewRow(model_->View().RowCount() - 1);
}

void TFlightsGrid::FocusNext() {
    const int row = model_->ViewRow(tree_->currentIndex());
    if (row < 0)
        FocusFirst();
    else
        FocusViewRow(row + 1);
}

void TFlightsGrid::FocusPrior() {
    const int row = model_->ViewRow(tree_->currentIndex());
    if (row < 0)
        FocusLast();
    else
        FocusViewRow(row - 1);
}

void TFlightsGrid::FullExpand() {
    tree_->expandAll();
}

void TFlightsGrid::FullCollapse() {
    tree_->collapseAll();
}

void TFlightsGrid::SortBy(int columnId, bool ascending) {
    TGridLayout l = CurrentLayout();
    l.Sort = {{columnId, ascending}};
    ApplyLayout(l);
}

void TFlightsGrid::GroupBy(int columnId) {
    TGridLayout l = CurrentLayout();
    if (std::find(l.Groups.begin(), l.Groups.end(), columnId) != l.Groups.end() || l.Groups.size() >= 8)
        return;
    l.Groups.push_back(columnId);
    if (TGridLayoutColumn* c = l.Column(columnId))
        c->Visible = false;
    l.GroupByBox = true;
    ApplyLayout(l);
}

void TFlightsGrid::Ungroup(int columnId) {
    TGridLayout l = CurrentLayout();
    std::erase(l.Groups, columnId);
    if (TGridLayoutColumn* c = l.Column(columnId))
        c->Visible = TGridLayout::Offered(columnId, decimalHours_);
    ApplyLayout(l);
}

void TFlightsGrid::HideColumn(int columnId) {
    TGridLayout l = CurrentLayout();
    if (TGridLayoutColumn* c = l.Column(columnId))
        c->Visible = false;
    ApplyLayout(l);
}

void TFlightsGrid::ShowColumn(int columnId) {
    TGridLayout l = CurrentLayout();
    const TGridColumnDef* def = FindGridColumn(columnId);
    if (TGridLayoutColumn* c = l.Column(columnId); c && def) {
        c->Visible = true;
        l.Bands[static_cast<std::size_t>(def->Band)].Visible = true;
    }
    ApplyLayout(l);
}

void TFlightsGrid::HideBand(int band) {
    TGridLayout l = CurrentLayout();
    if (band > 0 && band < static_cast<int>(l.Bands.size()))
        l.Bands[static_cast<std::size_t>(band)].Visible = false;
    ApplyLayout(l);
}

void TFlightsGrid::SetColumnCaption(int columnId, const QString& caption) {
    TGridLayout l = CurrentLayout();
    if (TGridLayoutColumn* c = l.Column(columnId))
        c->Caption = caption;
    ApplyLayout(l);
}

void TFlightsGrid::SetBandCaption(int band, const QString& caption) {
    TGridLayout l = CurrentLayout();
    if (band > 0 && band < static_cast<int>(l.Bands.size()))
        l.Bands[static_cast<std::size_t>(band)].Caption = caption;
    ApplyLayout(l);
}

bool TFlightsGrid::GroupByBoxVisible() const {
    return !groupBox_->isHidden();
}

void TFlightsGrid::SetGroupByBoxVisible(bool visible) {
    groupBox_->setVisible(visible);
}

void TFlightsGrid::UpdateGroupBox() {
    while (QLayoutItem* item = groupBoxLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& groups = model_->Layout().Groups;
    if (groups.empty()) {
        groupBoxLayout_->addWidget(new QLabel(QStringLiteral("Use \"Group by this column\" on a column header to group the flights by it.")));
    } else {
        groupBoxLayout_->addWidget(new QLabel(QStringLiteral("Grouped by:")));
        for (int id : groups) {
            const TGridLayoutColumn* c = model_->Layout().Column(id);
            auto* chip = new QToolButton;
            chip->setText((c ? c->Caption : QString()) + QStringLiteral("  \u00d7"));
            chip->setToolTip(QStringLiteral("Stop grouping by this column"));
            connect(chip, &QToolButton::clicked, this, [this, id] { Ungroup(id); });
            groupBoxLayout_->addWidget(chip);
        }
    }
    groupBoxLayout_->addStretch();
}

void TFlightsGrid::UpdateFilterBar() {
    const TGridFilter& f = Filter();
    filterBar_->setVisible(!f.IsEmpty());
    {
        const QSignalBlocker block(filterActive_);
        filterActive_->setChecked(f.Active());
    }
    filterText_->setText(f.Text());
}

void TFlightsGrid::EditFilter() {
    TFrmFilterBuilder builder(Filter(), model_->Layout(), *prompt_, this);
    if (builder.exec() == QDialog::Accepted)
        if (const auto f = builder.Result())
            SetFilter(*f);
}

void TFlightsGrid::Changed() {
    if (OnChanged)
        OnChanged();
}

void TFlightsGrid::ShowColumnChooser() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Customize"));
    auto* list = new QListWidget;
    const TGridLayout current = CurrentLayout();
    for (const TGridColumnDef& def : FlightsGridColumnDefs()) {
        if (!TGridLayout::Offered(def.Id, decimalHours_))
            continue;
        const TGridLayoutColumn* c = current.Column(def.Id);
        auto* item = new QListWidgetItem(current.Bands[static_cast<std::size_t>(def.Band)].Caption + QStringLiteral(" - ") +
                                         (c ? c->Caption : def.Caption));
        item->setData(Qt::UserRole, static_cast<int>(def.Id));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        const bool shown = c && c->Visible && current.Bands[static_cast<std::size_t>(def.Band)].Visible;
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        list->addItem(item);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Columns shown in the grid:")));
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(340, 480);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TGridLayout l = current;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const int id = item->data(Qt::UserRole).toInt();
        TGridLayoutColumn* c = l.Column(id);
        if (!c)
            continue;
        c->Visible = item->checkState() == Qt::Checked;
        if (c->Visible)
            l.Bands[static_cast<std::size_t>(FindGridColumn(id)->Band)].Visible = true;
    }
    ApplyLayout(l);
}

QString TFlightsGrid::SelectedText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows()) {
        const int row = model_->ViewRow(index);
        if (row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    QStringList captions;
    for (int id : model_->Columns())
        captions << model_->Layout().Column(id)->Caption;
    lines << captions.join(QLatin1Char('\t'));
    for (int row : rows) {
        QStringList cells;
        for (int id : model_->Columns()) {
            QString text = CellText(id, model_->View().Value(row, id));
            text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
            cells << text;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    return rows.empty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TFlightsGrid::CopySelection() const {
    const QString text = SelectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QLineEdit* TFlightsGrid::FilterEdit(int columnId) const {
    return header_->Edit(model_->SectionOf(columnId));
}

int TFlightsGrid::ColumnAt(const QPoint& headerPos) const {
    return model_->ColumnId(header_->logicalIndexAt(headerPos));
}

int TFlightsGrid::BandAt(const QPoint& headerPos) const {
    return header_->BandAt(headerPos);
}

} // namespace skylore
