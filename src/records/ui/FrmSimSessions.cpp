#include "FrmSimSessions.h"

#include "DM.h"
#include "EditorParts.h"
#include "FrmDelete.h"
#include "FrmEditSimSession.h"
#include "GridStore.h"
#include "Prompt.h"
#include "Settings.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace skylore {

// The grid's rows as the window holds them.
class TFrmSimSessionList::TModel : public QAbstractTableModel {
public:
    explicit TModel(const TFrmSimSessionList& list) : list_(list) {}

    void Reset() {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !list_.built_ ? 0 : list_.Rows();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.spec_.Columns->size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const TSessionColumn& column = (*list_.spec_.Columns)[static_cast<std::size_t>(index.column())];
        if (role == Qt::DisplayRole)
            return SessionCellText(column, list_.Cell(index.row(), index.column()));
        if (role == Qt::TextAlignmentRole) {
            if (column.Display != TCellDisplay::Plain)
                return QVariant::fromValue(Qt::AlignCenter);
            if (list_.Cell(index.row(), index.column()).typeId() == QMetaType::Double)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= columnCount())
            return {};
        return (*list_.spec_.Columns)[static_cast<std::size_t>(section)].Caption;
    }

private:
    const TFrmSimSessionList& list_;
};

// Column captions under a row of band captions, each band spanning its
// shown columns where they stand side by side.
class TFrmSimSessionList::THeader : public QHeaderView {
public:
    explicit THeader(const TSessionListSpec& spec) : QHeaderView(Qt::Horizontal), spec_(spec) {
        setSectionsMovable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setStretchLastSection(true);
    }

    int BandHeight() const { return fontMetrics().height() + 8; }

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(s.height() + BandHeight());
        return s;
    }

    QString BandOf(int logical) const {
        const auto& columns = *spec_.Columns;
        if (logical < 0 || logical >= static_cast<int>(columns.size()))
            return {};
        return (*spec_.Bands)[static_cast<std::size_t>(columns[static_cast<std::size_t>(logical)].Band)];
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        QHeaderView::paintSection(painter, rect.adjusted(0, BandHeight(), 0, 0), logical);
    }

    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        QPainter painter(viewport());
        const int h = BandHeight();
        for (int v = 0; v < count();) {
            const int logical = logicalIndex(v);
            if (isSectionHidden(logical)) {
                ++v;
                continue;
            }
            const QString band = BandOf(logical);
            const int left = sectionViewportPosition(logical);
            int right = left + sectionSize(logical);
            int w = v + 1;
            for (; w < count(); ++w) {
                const int next = logicalIndex(w);
                if (isSectionHidden(next))
                    continue;
                if (BandOf(next) != band)
                    break;
                right = sectionViewportPosition(next) + sectionSize(next);
            }
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.rect = QRect(left, 0, right - left, h);
            option.text = band;
            option.textAlignment = Qt::AlignCenter;
            option.position = QStyleOptionHeader::Middle;
            option.sortIndicator = QStyleOptionHeader::None;
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
            v = w;
        }
    }

private:
    const TSessionListSpec& spec_;
};

// ---------------------------------------------------------------------------

TFrmSimSessionList::TFrmSimSessionList(TDataModule1& dm, TSettings& settings, udb::TUdbTable& table,
                                       TSessionListSpec spec, QWidget* parent)
    : QWidget(parent, Qt::Window), dm_(dm), settings_(settings), table_(table), spec_(std::move(spec)) {
    setWindowTitle(QStringLiteral("Simulator Training"));
    RunEditor = [](TSimSessionEditor& editor) { return editor.exec(); };
    ConfirmDelete = [this] { return TFrmDelete::Confirm(this); };
    AskExportFile = [this] {
        return skylore::AskExportFile(this, spec_.ExportTitle,
                                      settings_.DatabaseDirectoryExpanded.isEmpty()
                                          ? QDir::homePath()
                                          : settings_.DatabaseDirectoryExpanded);
    };

    toolBar_ = new QToolBar;
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionFirst = AddToolAction(toolBar_, QStyle::SP_MediaSkipBackward, QStringLiteral("First"),
                                QStringLiteral("Move to the first session"));
    ActionPrior = AddToolAction(toolBar_, QStyle::SP_MediaSeekBackward, spec_.PriorCaption,
                                QStringLiteral("Move to the previous session"));
    ActionNext = AddToolAction(toolBar_, QStyle::SP_MediaSeekForward, QStringLiteral("Next"),
                               QStringLiteral("Move to the next session"));
    ActionLast = AddToolAction(toolBar_, QStyle::SP_MediaSkipForward, QStringLiteral("Last"),
                               QStringLiteral("Move to the last session"));
    toolBar_->addSeparator();
    ActionAdd = AddToolAction(toolBar_, QStyle::SP_FileIcon, QStringLiteral("Add"),
                              QStringLiteral("Add a new session"));
    ActionDelete = AddToolAction(toolBar_, QStyle::SP_TrashIcon, QStringLiteral("Delete"),
                                 QStringLiteral("Delete the selected session"));
    toolBar_->addSeparator();
    ActionExport = AddToolAction(toolBar_, QStyle::SP_DialogSaveButton, QStringLiteral("Export"),
                                 QStringLiteral("Export the sessions to a file"));
    KeepButtonsOutOfTabOrder(toolBar_);
    connect(ActionFirst, &QAction::triggered, this, [this] { First(); });
    connect(ActionPrior, &QAction::triggered, this, [this] { Prior(); });
    connect(ActionNext, &QAction::triggered, this, [this] { Next(); });
    connect(ActionLast, &QAction::triggered, this, [this] { Last(); });
    connect(ActionAdd, &QAction::triggered, this, [this] { Add(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { Delete(); });
    connect(ActionExport, &QAction::triggered, this, [this] { Export(); });

    model_ = new TModel(*this);
    model_->setParent(this);
    header_ = new THeader(spec_);
    grid_ = new QTableView;
    grid_->setObjectName(QStringLiteral("SessionsView"));
    grid_->setHorizontalHeader(header_);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setAlternatingRowColors(true);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    grid_->installEventFilter(this);
    connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        if (!sizing_)
            autoWidths_.erase(logical); // the user's width stays
    });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Open();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(grid_, 1);
    resize(1100, 420);
}

TFrmSimSessionList::~TFrmSimSessionList() {
    // The grid goes with the window's children, after these members.
    disconnect(header_, nullptr, this, nullptr);
}

void TFrmSimSessionList::Finish(TSimSessionEditor& editor) {
    editor_ = &editor;
    built_ = true;
    model_->Reset();
    ApplyLayout(FactoryLayout());
}

void TFrmSimSessionList::Teardown() {
    built_ = false;
    model_->Reset();
    editor_ = nullptr;
}

void TFrmSimSessionList::showEvent(QShowEvent* event) {
    if (!restored_ && dm_.DatabaseOpen) {
        restored_ = true;
        TSessionGridLayout layout = FactoryLayout();
        if (const auto stored = LoadGridLayout(dm_, QString::fromLatin1(spec_.GridName)))
            if (const auto read = TSessionGridLayout::Deserialize(*stored, *spec_.Columns))
                layout = *read;
        AdjustLayout(layout);
        ApplyLayout(layout);
    }
    Refresh();
    QWidget::showEvent(event);
}

bool TFrmSimSessionList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Open();
                return true;
            }
            if (spec_.InsertDeleteKeys) {
                if (key->key() == Qt::Key_Insert ||
                    (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier))) {
                    Add();
                    return true;
                }
                if (key->key() == Qt::Key_Delete) {
                    Delete();
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

int TFrmSimSessionList::RowCount() const {
    return Rows();
}

int TFrmSimSessionList::CurrentRow() const {
    const QModelIndex index = grid_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

std::int32_t TFrmSimSessionList::CurrentId() const {
    const int row = CurrentRow();
    return row < 0 ? 0 : IdAt(row);
}

QString TFrmSimSessionList::CellText(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

void TFrmSimSessionList::SetCurrentRow(int row) {
    if (Rows() == 0)
        return;
    row = std::clamp(row, 0, Rows() - 1);
    int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : -1;
    if (column < 0 || grid_->isColumnHidden(column))
        column = header_->logicalIndex(0);
    for (int v = 0; v < header_->count() && grid_->isColumnHidden(column); ++v)
        column = header_->logicalIndex(v);
    grid_->setCurrentIndex(model_->index(row, column));
    grid_->scrollTo(grid_->currentIndex());
}

bool TFrmSimSessionList::GoToSession(std::int32_t id) {
    for (int row = 0; row < Rows(); ++row)
        if (IdAt(row) == id) {
            SetCurrentRow(row);
            return true;
        }
    return false;
}

void TFrmSimSessionList::Refresh() {
    const std::int32_t current = CurrentId();
    const int row = CurrentRow();
    RunCommand(dm_.GetPrompt(), [this] { ReadRows(); });
    model_->Reset();
    // Columns left to the grid fit their contents, within reason.
    sizing_ = true;
    for (int logical : autoWidths_) {
        grid_->resizeColumnToContents(logical);
        header_->resizeSection(logical, std::clamp(header_->sectionSize(logical), 60, 260));
    }
    sizing_ = false;
    if (!GoToSession(current))
        SetCurrentRow(row < 0 ? Rows() - 1 : row);
}

void TFrmSimSessionList::First() {
    SetCurrentRow(0);
}
void TFrmSimSessionList::Prior() {
    SetCurrentRow(CurrentRow() - 1);
}
void TFrmSimSessionList::Next() {
    SetCurrentRow(CurrentRow() + 1);
}
void TFrmSimSessionList::Last() {
    SetCurrentRow(Rows() - 1);
}

void TFrmSimSessionList::RunEditorOn(bool adding) {
    if (!dm_.DatabaseOpen || !table_.Active() || !editor_)
        return;
    const bool ready = RunCommand(dm_.GetPrompt(), [&] {
        table_.CheckBrowseMode();
        if (adding) {
            table_.Append();
            return;
        }
        const std::int32_t id = CurrentId();
        if (id <= 0 || !table_.Locate(spec_.KeyField, {udb::TValue(id)}))
            throw udb::EAbort();
    });
    if (!ready)
        return;
    const bool accepted = RunEditor(*editor_) == QDialog::Accepted;
    activateWindow();
    grid_->setFocus();
    // Whatever the editor left pending is dropped.
    if (table_.State() == udb::dsEdit || table_.State() == udb::dsInsert)
        RunCommand(dm_.GetPrompt(), [this] { table_.Cancel(); });
    std::int32_t shown = 0;
    if (accepted && !table_.IsEmpty())
        shown = table_.FieldByName(spec_.KeyField).AsInteger();
    Refresh();
    if (shown > 0)
        GoToSession(shown);
}

void TFrmSimSessionList::Add() {
    RunEditorOn(true);
}

void TFrmSimSessionList::Open() {
    if (CurrentId() > 0)
        RunEditorOn(false);
}

void TFrmSimSessionList::Delete() {
    if (!dm_.DatabaseOpen || !table_.Active() || Rows() == 0 || CurrentId() <= 0)
        return;
    const std::int32_t id = CurrentId();
    if (!ConfirmDelete())
        return;
    RunCommand(dm_.GetPrompt(), [&] {
        table_.CheckBrowseMode();
        if (table_.Locate(spec_.KeyField, {udb::TValue(id)}))
            table_.Delete();
    });
    Refresh();
}

void TFrmSimSessionList::Export() {
    if (!dm_.DatabaseOpen)
        return;
    const auto choice = AskExportFile();
    if (!choice)
        return;
    TExportTable table;
    table.Title = spec_.ExportName;
    table.Root = QString(spec_.ExportName).remove(QLatin1Char(' '));
    table.RowName = QStringLiteral("Session");
    std::vector<int> shown;
    for (int v = 0; v < header_->count(); ++v)
        if (!header_->isSectionHidden(header_->logicalIndex(v)))
            shown.push_back(header_->logicalIndex(v));
    for (int logical : shown) {
        const TSessionColumn& c = (*spec_.Columns)[static_cast<std::size_t>(logical)];
        // A caption shown twice ("Name" of P1 and of P2) is told apart by its band.
        const auto same = std::count_if(shown.begin(), shown.end(), [&](int other) {
            return (*spec_.Columns)[static_cast<std::size_t>(other)].Caption == c.Caption;
        });
        const QString caption =
            same > 1 ? header_->BandOf(logical) + QLatin1Char(' ') + c.Caption : c.Caption;
        table.Columns.push_back({caption, c.Name, c.Display, c.TimeOfDay,
                                 [c](const QVariant& v) { return SessionCellText(c, v); }});
    }
    table.RowCount = Rows();
    table.Value = [this, shown](int row, int column) {
        return Cell(row, shown[static_cast<std::size_t>(column)]);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TExportResult result = ExportTable(table, choice->Format, choice->Path, dm_.GetPrompt());
    QApplication::restoreOverrideCursor();
    if (result.Status == TExportResult::TStatus::Failed)
        dm_.GetPrompt().ShowMessage(MessageKind::Error, result.Error);
}

// ---------------------------------------------------------------------------

TSessionGridLayout TFrmSimSessionList::CurrentLayout() const {
    TSessionGridLayout layout;
    for (int v = 0; v < header_->count(); ++v) {
        const int logical = header_->logicalIndex(v);
        layout.Columns.push_back({(*spec_.Columns)[static_cast<std::size_t>(logical)].Name,
                                  header_->sectionSize(logical), !header_->isSectionHidden(logical)});
    }
    return layout;
}

void TFrmSimSessionList::ApplyLayout(const TSessionGridLayout& layout) {
    const auto& columns = *spec_.Columns;
    sizing_ = true;
    int visual = 0;
    for (const TSessionGridLayoutColumn& c : layout.Columns) {
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const TSessionColumn& d) { return d.Name == c.Name; });
        if (it == columns.end())
            continue;
        const int logical = static_cast<int>(it - columns.begin());
        header_->moveSection(header_->visualIndex(logical), visual++);
        header_->setSectionHidden(logical, !c.Visible);
        if (c.Width > 0) {
            header_->resizeSection(logical, c.Width);
            autoWidths_.erase(logical);
        } else {
            header_->resizeSection(logical, std::max(header_->sectionSizeHint(logical), 60));
            autoWidths_.insert(logical);
        }
    }
    sizing_ = false;
    header_->viewport()->update();
}

void TFrmSimSessionList::SaveLayout() {
    if (restored_ && dm_.DatabaseOpen)
        SaveGridLayout(dm_, QString::fromLatin1(spec_.GridName), CurrentLayout().Serialize());
}

void TFrmSimSessionList::ResetLayout() {
    ApplyLayout(FactoryLayout());
}

void TFrmSimSessionList::ApplyTimeDisplay() {
    TSessionGridLayout layout = CurrentLayout();
    AdjustLayout(layout);
    ApplyLayout(layout);
}

void TFrmSimSessionList::LogClosed() {
    close();
    restored_ = false;
    RunCommand(dm_.GetPrompt(), [this] { ReadRows(); });
    model_->Reset();
}

// ---------------------------------------------------------------------------

TFrmTraineeSimSessions::TFrmTraineeSimSessions(TDataModule1& dm, TSettings& settings, TTimeCalc& calc,
                                               TRecordEditors& editors, QWidget* parent)
    : TFrmSimSessionList(dm, settings, dm.TableSimSessions,
                         {.GridName = kTraineeSessionsGridName,
                          .KeyField = "Sim_Session_ID",
                          .ExportTitle = QStringLiteral("Export Sim Sessions:"),
                          .ExportName = QStringLiteral("Sim Sessions"),
                          .PriorCaption = QStringLiteral("Prior"),
                          .InsertDeleteKeys = false,
                          .Bands = &TraineeGridBands(),
                          .Columns = &TraineeGridColumns()},
                         parent),
      editor_(std::make_unique<TFrmEditSimSession>(dm, settings, calc, editors, this)) {
    setObjectName(QStringLiteral("FrmTraineeSimSessions"));
    Finish(*editor_);
}

TFrmTraineeSimSessions::~TFrmTraineeSimSessions() {
    Teardown();
}

void TFrmTraineeSimSessions::ReadRows() {
    rows_.clear();
    rows_ = ReadTraineeSessions(Dm());
}

QVariant TFrmTraineeSimSessions::Cell(int row, int column) const {
    return TraineeCell(rows_[static_cast<std::size_t>(row)], column);
}

std::int32_t TFrmTraineeSimSessions::IdAt(int row) const {
    return rows_[static_cast<std::size_t>(row)].Id;
}

TSessionGridLayout TFrmTraineeSimSessions::FactoryLayout() const {
    return TraineeFactoryLayout(Settings().UseDecimalHours);
}

void TFrmTraineeSimSessions::AdjustLayout(TSessionGridLayout& layout) const {
    ApplyTraineeTimeDisplay(layout, Settings().UseDecimalHours);
}

TFrmTrainerSimSessions::TFrmTrainerSimSessions(TDataModule1& dm, TSettings& settings, TRecordEditors& editors,
                                               QWidget* parent)
    : TFrmSimSessionList(dm, settings, dm.TableSimSessionsTrainer,
                         {.GridName = kTrainerSessionsGridName,
                          .KeyField = "ID",
                          .ExportTitle = QStringLiteral("Export Trainer Sessions:"),
                          .ExportName = QStringLiteral("Trainer Sessions"),
                          .PriorCaption = QStringLiteral("Previous"),
                          .InsertDeleteKeys = true,
                          .Bands = &TrainerGridBands(),
                          .Columns = &TrainerGridColumns()},
                         parent),
      editor_(std::make_unique<TFrmEditTrainerSimSession>(dm, editors, this)) {
    setObjectName(QStringLiteral("FrmTrainerSimSessions"));
    Finish(*editor_);
}

TFrmTrainerSimSessions::~TFrmTrainerSimSessions() {
    Teardown();
}

void TFrmTrainerSimSessions::ReadRows() {
    rows_.clear();
    rows_ = ReadTrainerSessions(Dm());
}

QVariant TFrmTrainerSimSessions::Cell(int row, int column) const {
    return TrainerCell(rows_[static_cast<std::size_t>(row)], column);
}

std::int32_t TFrmTrainerSimSessions::IdAt(int row) const {
    return rows_[static_cast<std::size_t>(row)].Id;
}

TSessionGridLayout TFrmTrainerSimSessions::FactoryLayout() const {
    return TrainerFactoryLayout();
}

} // namespace skylore
