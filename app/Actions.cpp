#include "app/Actions.h"

#include <array>

namespace korvel {

namespace {

// Captions are the program's own texts, kept exactly. The tracker's fixed commands
// are not here: their actions come from the command table.
constexpr std::array kActions{
    ActionSpec{"StopAction", ActionCategory::None, "Стоп", "Ctrl+Space", nullptr},
    // Opens the chosen port again after a loss; the user vouches for the device.
    ActionSpec{"ReconnectAction", ActionCategory::None, "Подключить", "Ctrl+N", nullptr},
    ActionSpec{"FindAction", ActionCategory::None, "Обновить список", "Ctrl+R", nullptr},
    ActionSpec{"CloseAcion", ActionCategory::Common, "Выход", nullptr, nullptr},
    ActionSpec{"StatClear", ActionCategory::None, "Очистить", nullptr, nullptr},
    ActionSpec{"SaveAction", ActionCategory::None, "Сохранить лог-файл в..", nullptr, nullptr},
    // Replay of a saved log (or a raw capture) into the page.
    ActionSpec{"OpenLogAction", ActionCategory::None, "Открыть лог-файл…", "Ctrl+O", nullptr},
    ActionSpec{"GoHome", ActionCategory::Common, "Домашняя страница", nullptr, nullptr},
    ActionSpec{"DoCommand", ActionCategory::Device, "Выполнить", nullptr, nullptr},
    ActionSpec{"SettingsPinWrite", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettinsPinWrite2", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettingsStrWrite", ActionCategory::Device, "Записать", nullptr, nullptr, true},
    ActionSpec{"SettingsStrWrite2", ActionCategory::Device, "Записать", nullptr, nullptr, true},
};

} // namespace

std::span<const ActionSpec> actionTable() {
    return kActions;
}

} // namespace korvel
