#include "app/Actions.h"

#include <array>

namespace korvel {

namespace {

// Captions are the program's own texts, kept exactly (the first letter of the restart
// command is a Latin "P"; the settings update caption ends with a blank).
constexpr std::array kActions{
    ActionSpec{"StopAction", ActionCategory::None, "Стоп", "Ctrl+Space", nullptr},
    ActionSpec{"FindAction", ActionCategory::None, "Обновить список", "Ctrl+R", nullptr},
    ActionSpec{"CloseAcion", ActionCategory::Common, "Выход", nullptr, nullptr},
    ActionSpec{"StatClear", ActionCategory::None, "Очистить", nullptr, nullptr},
    ActionSpec{"SaveAction", ActionCategory::None, "Сохранить лог-файл в..", nullptr, nullptr},
    ActionSpec{"GoHome", ActionCategory::Common, "Домашняя страница", nullptr, nullptr},
    ActionSpec{"DeviceRestart", ActionCategory::Device, "Pестарт устройства", nullptr, nullptr},
    ActionSpec{"LogOff", ActionCategory::Device, "Выключить лог с модуля", nullptr, nullptr},
    ActionSpec{"LogOn", ActionCategory::Device, "Включить лог с модуля", nullptr, nullptr},
    ActionSpec{"UpdateState", ActionCategory::Device, "Обновить статус", nullptr, "Обновить статус"},
    ActionSpec{"UpdateParam", ActionCategory::Device, "Обновить параметры", nullptr, nullptr},
    ActionSpec{"DoCommand", ActionCategory::Device, "Выполнить", nullptr, nullptr},
    ActionSpec{"DeviceUpdateWeb", ActionCategory::Device, "Обновить ПО через WEB", nullptr, nullptr},
    ActionSpec{"DeviceUpdateLocal", ActionCategory::Device, "Обновить ПО локально", nullptr, nullptr},
    ActionSpec{"SettingsUpdateWeb", ActionCategory::Device, "Обновить настройки через WEB ", nullptr, nullptr},
    ActionSpec{"CoordinatePack", ActionCategory::Device, "Пакет с координатами", nullptr, nullptr},
    ActionSpec{"ClearMemory", ActionCategory::Device, "Очистить внешнюю память", nullptr, nullptr},
    ActionSpec{"GSMUpdate", ActionCategory::Device, "Обновить GSM", nullptr, nullptr},
    ActionSpec{"GSMLogOn", ActionCategory::Device, "Включить лог GSM", nullptr, nullptr},
    ActionSpec{"GSMLogOff", ActionCategory::Device, "Выключить лог GSM", nullptr, nullptr},
    ActionSpec{"SettingsPinRead", ActionCategory::Device, "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsStrRead", ActionCategory::Device, "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsStrRead2", ActionCategory::Device, "Прочитать", nullptr, nullptr},
    ActionSpec{"SettingsPinWrite", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettinsPinWrite2", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettingsStrWrite", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettingsStrWrite2", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettingsStrAuto", ActionCategory::Device, "Автоматический режим", nullptr, nullptr},
    ActionSpec{"SettingsStrAuto2", ActionCategory::Device, "Автоматический режим", nullptr, nullptr},
};

} // namespace

std::span<const ActionSpec> actionTable() { return kActions; }

} // namespace korvel
