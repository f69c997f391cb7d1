// The pattern every reference-list editor follows: a toolbar to step through
// the table, add, delete and unlock it for editing, a list to jump to a
// record by name, data-bound detail groups, and "&Ok" / "&Cancel" that
// commit or drop the pending edit.
//
// An editor works on the data module's own table; the data module's
// triggers mirror every post and delete into the memory tables. A derived
// editor only builds its detail groups and says how it differs.
#pragma once

#include "DataBinder.h"
#include "DeleteGuards.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolBar;
class QVBoxLayout;

namespace udb {
class TUdbTable;
}

namespace skylore {

class TDataModule1;

struct TRefEditorSpec {
    QString Caption;
    TRefList List;
    const char* KeyField;
    const char* DisplayField;
    // Insert, keypad "+" and Delete run Add and Delete wherever the focus is.
    bool Keys = true;
    // ... and only while the editor is locked.
    bool KeysOnlyWhileLocked = false;
    bool AddClearsLookup = false;
    // Showing the editor locks it (otherwise the focus goes to "&Ok").
    bool ShowLocks = false;
    bool MovesLock = true;
    // "&Ok" finds the posted record again by this field, ignoring case.
    const char* RelocateField = nullptr;
    QString AddCaption = QStringLiteral("Add");
};

class TRefEditor : public QDialog {
public:
    TRefEditor(TDataModule1& dm, udb::TUdbTable& table, TRefEditorSpec spec, QWidget* parent = nullptr);
    ~TRefEditor() override;

    bool EditLock() const { return editLock_; }
    void SetEditLock(bool locked);

    // The commands, as the toolbar, the keys and the buttons run them.
    void First();
    void Prior();
    void Next();
    void Last();
    void Add();
    void Delete();
    void ToggleEdit();
    void Ok();
    void CancelEdit();
    // Moves to the record with this key, as choosing it in the list does.
    void JumpTo(std::int32_t key);

    // The delete confirmation; the shared dialog unless replaced (tests).
    std::function<bool()> ConfirmDelete;

    udb::TUdbTable& Table() const { return table_; }
    TDataBinder& Binder() const { return *binder_; }
    QComboBox* RecordList() const { return lookup_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QAction* ActionFirst() const { return first_; }
    QAction* ActionPrior() const { return prior_; }
    QAction* ActionNext() const { return next_; }
    QAction* ActionLast() const { return last_; }
    QAction* ActionAdd() const { return add_; }
    QAction* ActionDelete() const { return delete_; }
    QAction* ActionEdit() const { return edit_; }
    QPushButton* BtnOk() const { return ok_; }
    QPushButton* BtnCancel() const { return cancel_; }

    void reject() override;

protected:
    // A detail group, enabled only while the editor is unlocked.
    QGroupBox* AddGroup(const QString& title);
    // A line of text above the groups, outside them.
    QLabel* AddText(const QString& text);
    // The field Add puts the focus into.
    void SetFirstDetail(QWidget* widget) { firstDetail_ = widget; }
    // After Add appended the record: defaults of this editor.
    virtual void NewRecord() {}
    // Called before the dialog shows; the lists of lookups are rebuilt.
    virtual void Showing() {}

    TDataModule1& Dm() const { return dm_; }
    // Runs a command; failures of the dataset are shown (an aborted post,
    // which has shown its own message, is silent). False when it failed.
    bool Guarded(const std::function<void()>& command);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Move(const std::function<void()>& move);
    void FillRecordList();
    void SyncRecordList();
    std::int32_t CurrentKey() const;

    TDataModule1& dm_;
    udb::TUdbTable& table_;
    TRefEditorSpec spec_;
    TDataBinder* binder_;
    bool editLock_ = true;
    bool filterInstalled_ = false;
    QWidget* firstDetail_ = nullptr;
    std::vector<QGroupBox*> groups_;
    QVBoxLayout* details_;
    QToolBar* toolBar_;
    QComboBox* lookup_;
    QAction *first_, *prior_, *next_, *last_, *add_, *delete_, *edit_;
    QPushButton *ok_, *cancel_;
};

} // namespace skylore
