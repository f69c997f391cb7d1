#include "RefEditor.h"

#include "DM.h"
#include "EditorParts.h"
#include "FrmDelete.h"
#include "Prompt.h"
#include "RecordList.h"
#include "Windows1252.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace skylore {

TRefEditor::TRefEditor(TDataModule1& dm, udb::TUdbTable& table, TRefEditorSpec spec, QWidget* parent)
    : QDialog(parent), dm_(dm), table_(table), spec_(std::move(spec)) {
    setWindowTitle(spec_.Caption);
    ConfirmDelete = [this] { return TFrmDelete::Confirm(this); };

    binder_ = new TDataBinder(table_, dm_.GetPrompt(), this);
    binder_->OnError = [this](const std::exception& e) { ShowFailure(dm_.GetPrompt(), e); };

    toolBar_ = new QToolBar;
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setFocusPolicy(Qt::NoFocus);
    auto action = [this](QStyle::StandardPixmap icon, const QString& text, const QString& hint) {
        return AddToolAction(toolBar_, icon, text, hint);
    };
    first_ = action(QStyle::SP_MediaSkipBackward, QStringLiteral("First"), QStringLiteral("Move to the first record"));
    prior_ = action(QStyle::SP_MediaSeekBackward, QStringLiteral("Previous"),
                    QStringLiteral("Move to the previous record"));
    next_ = action(QStyle::SP_MediaSeekForward, QStringLiteral("Next"), QStringLiteral("Move to the next record"));
    last_ = action(QStyle::SP_MediaSkipForward, QStringLiteral("Last"), QStringLiteral("Move to the last record"));
    toolBar_->addSeparator();
    add_ = action(QStyle::SP_FileIcon, spec_.AddCaption, QStringLiteral("Add a new record"));
    delete_ = action(QStyle::SP_TrashIcon, QStringLiteral("Delete"), QStringLiteral("Delete this record"));
    edit_ = action(QStyle::SP_FileDialogDetailedView, QStringLiteral("Edit"),
                   QStringLiteral("Unlock this record for editing"));
    edit_->setCheckable(true);
    toolBar_->addSeparator();
    lookup_ = new QComboBox;
    lookup_->setMinimumWidth(180);
    lookup_->setToolTip(QStringLiteral("Go to a record"));
    lookup_->setAccessibleName(QStringLiteral("Go to a record"));
    toolBar_->addWidget(lookup_);
    KeepButtonsOutOfTabOrder(toolBar_);

    connect(first_, &QAction::triggered, this, [this] { First(); });
    connect(prior_, &QAction::triggered, this, [this] { Prior(); });
    connect(next_, &QAction::triggered, this, [this] { Next(); });
    connect(last_, &QAction::triggered, this, [this] { Last(); });
    connect(add_, &QAction::triggered, this, [this] { Add(); });
    connect(delete_, &QAction::triggered, this, [this] { Delete(); });
    connect(edit_, &QAction::triggered, this, [this] { ToggleEdit(); });
    connect(lookup_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            JumpTo(lookup_->itemData(index).toInt());
    });

    ok_ = new QPushButton(QStringLiteral("&Ok"));
    cancel_ = new QPushButton(QStringLiteral("&Cancel"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelEdit(); });

    details_ = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolBar_);
    layout->addLayout(details_);
    layout->addStretch();
    layout->addLayout(buttons);
    // The whole toolbar shows, with its record list.
    setMinimumWidth(toolBar_->sizeHint().width() + layout->contentsMargins().left() +
                    layout->contentsMargins().right());
    SetEditLock(true);
}

TRefEditor::~TRefEditor() {
    if (filterInstalled_)
        qApp->removeEventFilter(this);
}

QGroupBox* TRefEditor::AddGroup(const QString& title) {
    auto* group = new QGroupBox(title);
    details_->addWidget(group);
    groups_.push_back(group);
    group->setEnabled(!editLock_);
    return group;
}

QLabel* TRefEditor::AddText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    details_->addWidget(label);
    return label;
}

void TRefEditor::SetEditLock(bool locked) {
    editLock_ = locked;
    for (QGroupBox* g : groups_)
        g->setEnabled(!locked);
    const QSignalBlocker block(edit_);
    edit_->setChecked(!locked);
}

bool TRefEditor::Guarded(const std::function<void()>& command) {
    return RunCommand(dm_.GetPrompt(), command);
}

std::int32_t TRefEditor::CurrentKey() const {
    if (!table_.Active() || table_.IsEmpty() || table_.State() == udb::dsInsert)
        return 0;
    const udb::TField& key = table_.FieldByName(spec_.KeyField);
    return key.IsNull() ? 0 : key.AsInteger();
}

void TRefEditor::FillRecordList() {
    const QSignalBlocker block(lookup_);
    lookup_->clear();
    if (!table_.Active() || !table_.DataBase())
        return;
    const std::string index = table_.IndexName();
    const char* display = spec_.DisplayField;
    Guarded([&] {
        for (const auto& [key, text] :
             ListRecords(*table_.DataBase(), table_.TableName().c_str(), index.c_str(), spec_.KeyField,
                         [display](udb::TDataSet& row) { return FieldText(row, display); }))
            lookup_->addItem(text, key);
    });
}

void TRefEditor::SyncRecordList() {
    const QSignalBlocker block(lookup_);
    const std::int32_t key = CurrentKey();
    lookup_->setCurrentIndex(key == 0 ? -1 : lookup_->findData(key));
}

void TRefEditor::Move(const std::function<void()>& move) {
    if (!table_.Active())
        return;
    const bool editing = table_.State() == udb::dsEdit || table_.State() == udb::dsInsert;
    Guarded(move);
    if (editing)
        FillRecordList();
    SyncRecordList();
    if (spec_.MovesLock)
        SetEditLock(true);
}

void TRefEditor::First() {
    Move([this] { table_.First(); });
}
void TRefEditor::Prior() {
    Move([this] { table_.Prior(); });
}
void TRefEditor::Next() {
    Move([this] { table_.Next(); });
}
void TRefEditor::Last() {
    Move([this] { table_.Last(); });
}

void TRefEditor::JumpTo(std::int32_t key) {
    if (!table_.Active())
        return;
    const bool editing = table_.State() == udb::dsEdit || table_.State() == udb::dsInsert;
    Guarded([&] { table_.Locate(spec_.KeyField, {udb::TValue(key)}); });
    if (editing)
        FillRecordList();
    SyncRecordList();
}

void TRefEditor::Add() {
    if (!table_.Active())
        return;
    if (spec_.AddClearsLookup) {
        const QSignalBlocker block(lookup_);
        lookup_->setCurrentIndex(-1);
    }
    const bool editing = table_.State() == udb::dsEdit || table_.State() == udb::dsInsert;
    const bool appended = Guarded([this] {
        table_.Append();
        NewRecord();
    });
    if (editing)
        FillRecordList();
    if (!appended) {
        SyncRecordList();
        return;
    }
    {
        const QSignalBlocker block(lookup_);
        lookup_->setCurrentIndex(-1);
    }
    SetEditLock(false);
    if (firstDetail_)
        firstDetail_->setFocus();
}

void TRefEditor::Delete() {
    if (!table_.Active())
        return;
    const udb::TDataSetState state = table_.State();
    // Nothing to delete in an empty table.
    if (table_.IsEmpty() && state != udb::dsInsert)
        return;
    if (state != udb::dsInsert) {
        std::optional<QString> inUse;
        if (!Guarded([&] { inUse = DeleteGuard(dm_, spec_.List, CurrentKey()); }))
            return;
        if (inUse) {
            dm_.GetPrompt().ShowMessage(MessageKind::Information, *inUse);
            SyncRecordList();
            return;
        }
    }
    if (!ConfirmDelete())
        return;
    Guarded([this, state] {
        if (state == udb::dsInsert) {
            // A record not stored yet is simply dropped.
            table_.Cancel();
            return;
        }
        if (state == udb::dsEdit)
            table_.Cancel();
        table_.Delete();
    });
    SetEditLock(true);
    FillRecordList();
    SyncRecordList();
}

void TRefEditor::ToggleEdit() {
    SetEditLock(!editLock_);
}

void TRefEditor::Ok() {
    if (table_.Active() && (table_.State() == udb::dsEdit || table_.State() == udb::dsInsert)) {
        QString relocate;
        if (spec_.RelocateField)
            relocate = FieldText(table_, spec_.RelocateField);
        if (!Guarded([this] { table_.Post(); }))
            return; // the record stays in edit state for the user to correct
        if (spec_.RelocateField) {
            const auto bytes = EncodeWindows1252(relocate);
            if (bytes)
                Guarded([&] {
                    table_.Locate(spec_.RelocateField, {udb::TValue(*bytes)}, udb::loCaseInsensitive);
                });
        }
    }
    SetEditLock(true);
    QDialog::accept();
}

void TRefEditor::CancelEdit() {
    if (table_.Active() && (table_.State() == udb::dsEdit || table_.State() == udb::dsInsert))
        Guarded([this] { table_.Cancel(); });
    SetEditLock(true);
    QDialog::reject();
}

void TRefEditor::reject() {
    CancelEdit();
}

void TRefEditor::showEvent(QShowEvent* event) {
    Showing();
    binder_->ReloadLookups();
    FillRecordList();
    SyncRecordList();
    if (spec_.ShowLocks)
        SetEditLock(true);
    else
        ok_->setFocus();
    if (spec_.Keys && !filterInstalled_) {
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    QDialog::showEvent(event);
}

void TRefEditor::hideEvent(QHideEvent* event) {
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    QDialog::hideEvent(event);
}

bool TRefEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)) || QApplication::activeModalWidget() != this)
        return QDialog::eventFilter(watched, event);
    if (spec_.KeysOnlyWhileLocked && !editLock_)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return QDialog::eventFilter(watched, event);
    if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier))) {
        Add();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        Delete();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace skylore
