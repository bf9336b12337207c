#include "app/Actions.h"

#include <array>

namespace korvel {

namespace {

// Captions are the program's own texts, kept exactly (the first letter of the restart
// command is a Latin "P"; the settings update caption ends with a blank).
constexpr std::array kActions{
    ActionSpec{"StopAction", "", "Стоп", "Ctrl+Space", nullptr},
    ActionSpec{"FindAction", "", "Обновить список", "Ctrl+R", nullptr},
    ActionSpec{"CloseAcion", "Common", "Выход", nullptr, nullptr},
    ActionSpec{"StatClear", "", "Очистить", nullptr, nullptr},
    ActionSpec{"SaveAction", "", "Сохранить лог-файл в..", nullptr, nullptr},
    ActionSpec{"GoHome", "Common", "Домашняя страница", nullptr, nullptr},
    ActionSpec{"DeviceRestart", "Device", "Pестарт устройства", nullptr, nullptr},
    ActionSpec{"LogOff", "Device", "Выключить лог с модуля", nullptr, nullptr},
    ActionSpec{"LogOn", "Device", "Включить лог с модуля", nullptr, nullptr},
    ActionSpec{"UpdateState", "Device", "Обновить статус", nullptr, "Обновить статус"},
    ActionSpec{"UpdateParam", "Device", "Обновить параметры", nullptr, nullptr},
    ActionSpec{"DoCommand", "Device", "Выполнить", nullptr, nullptr},
    ActionSpec{"DeviceUpdateWeb", "Device", "Обновить ПО через WEB", nullptr, nullptr},
    ActionSpec{"DeviceUpdateLocal", "Device", "Обновить ПО локально", nullptr, nullptr},
    ActionSpec{"SettingsUpdateWeb", "Device", "Обновить настройки через WEB ", nullptr, nullptr},
    ActionSpec{"CoordinatePack", "Device", "Пакет с координатами", nullptr, nullptr},
    ActionSpec{"ClearMemory", "Device", "Очистить внешнюю память", nullptr, nullptr},
    ActionSpec{"GSMUpdate", "Device", "Обновить GSM", nullptr, nullptr},
    ActionSpec{"GSMLogOn", "Device", "Включить лог GSM", nullptr, nullptr},
    ActionSpec{"GSMLogOff", "Device", "Выключить лог GSM", nullptr, nullptr},
    ActionSpec{"SettingsPinRead", "Device", "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsStrRead", "Device", "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsStrRead2", "Device", "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsPinWrite", "Device", "Записать", nullptr, nullptr, 1},
    ActionSpec{"SettinsPinWrite2", "Device", "Записать", nullptr, nullptr, 1},
    ActionSpec{"SettingsStrWrite", "Device", "Записать", nullptr, nullptr, 1},
    ActionSpec{"SettingsStrWrite2", "Device", "Записать", nullptr, nullptr, 1},
    ActionSpec{"SettingsStrAuto", "Device", "Автоматический режим", nullptr, nullptr},
    ActionSpec{"SettingsStrAuto2", "Device", "Автоматический режим", nullptr, nullptr},
};

} // namespace

std::span<const ActionSpec> actionTable() { return kActions; }

} // namespace korvel
