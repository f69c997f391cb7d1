#include "SessionCombos.h"

#include "RecordsMessages.h"
#include "SimSessionGrids.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <stdexcept>

namespace skylore {

namespace {

void Fill(QComboBox* list, const TIdNames& items) {
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& [id, name] : items)
        list->addItem(name, id);
    list->setCurrentIndex(-1);
}

void Ensure(QComboBox* list, std::int32_t id, const std::optional<QString>& name) {
    if (name && list->findData(id) < 0) {
        const QSignalBlocker block(list);
        list->addItem(*name, id);
    }
}

void Select(QComboBox* list, std::int32_t id, bool exists, const char* notListed) {
    const QSignalBlocker block(list);
    if (!exists) {
        list->setCurrentIndex(-1);
        list->setEditText(QString());
        return;
    }
    const int index = list->findData(id);
    if (index < 0)
        throw std::runtime_error((QString::fromUtf8(notListed) + QString::number(id)).toStdString());
    list->setCurrentIndex(index);
}

} // namespace

void FillPilotList(TDataModule1& dm, QComboBox* list, bool includeHidden, TPilotRoles roles) {
    Fill(list, PilotListItems(dm, includeHidden, roles));
}

void EnsurePilotListed(TDataModule1& dm, QComboBox* list, std::int32_t id) {
    Ensure(list, id, PilotName(dm, id));
}

void SelectPilotInList(TDataModule1& dm, QComboBox* list, std::int32_t id) {
    Select(list, id, PilotName(dm, id).has_value(), recmsg::PilotNotInList);
}

void FillSimulatorList(TDataModule1& dm, QComboBox* list, bool includeHidden) {
    Fill(list, SimulatorListItems(dm, includeHidden));
}

void EnsureSimulatorListed(TDataModule1& dm, QComboBox* list, std::int32_t id) {
    Ensure(list, id, SimulatorCode(dm, id));
}

void SelectSimulatorInList(TDataModule1& dm, QComboBox* list, std::int32_t id) {
    Select(list, id, SimulatorCode(dm, id).has_value(), recmsg::SimulatorNotInList);
}

std::int32_t ChosenId(const QComboBox* list) {
    const int index = list->currentIndex();
    if (index < 0)
        return 0;
    const QVariant id = list->itemData(index);
    return id.isValid() ? id.toInt() : 0;
}

} // namespace skylore
