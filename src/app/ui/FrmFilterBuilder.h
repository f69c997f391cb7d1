// Editing the grid's filter as a list of conditions joined by "and" or
// "or". Parts of the filter that are themselves groups of conditions (the
// quick filters make such) are kept as they are and shown as text.
#pragma once

#include "GridFilter.h"

#include <QDialog>

class QComboBox;
class QTableWidget;

namespace skylore {

class Prompt;
class TGridLayout;

class TFrmFilterBuilder : public QDialog {
public:
    TFrmFilterBuilder(const TGridFilter& filter, const TGridLayout& layout, Prompt& prompt, QWidget* parent = nullptr);

    // The filter as edited; nothing when a value cannot be read (the
    // message has been shown).
    std::optional<TGridFilter> Result() const;

    void AddCondition(int column = -1, TFilterOp op = TFilterOp::Like, const QString& value = {});
    QTableWidget* Table() const { return table_; }
    QComboBox* Join() const { return join_; }

    void accept() override;

private:
    const TGridLayout& layout_;
    Prompt& prompt_;
    QComboBox* join_;
    QTableWidget* table_;
    std::vector<TFilterNode> kept_; // nested groups, kept unchanged
    bool active_ = true;
};

} // namespace skylore
