#include "app/Actions.h"

#include <array>

namespace korvel {

namespace {

// Captions are the program's own texts, kept exactly. The tracker's fixed commands
// are not here: their actions come from the command table.
constexpr std::array kActions{
    ActionDef{"StopAction", ActionCategory::None, "Стоп", "Ctrl+Space", nullptr},
    // Opens the chosen port again after a loss; the user vouches for the device.
    ActionDef{"ReconnectAction", ActionCategory::None, "Подключить", "Ctrl+N", nullptr},
    ActionDef{"FindAction", ActionCategory::None, "Обновить список", "Ctrl+R", nullptr},
    ActionDef{"CloseAcion", ActionCategory::Common, "Выход", nullptr, nullptr},
    ActionDef{"StatClear", ActionCategory::None, "Очистить", nullptr, nullptr},
    ActionDef{"SaveAction", ActionCategory::None, "Сохранить лог-файл в..", nullptr, nullptr},
    // Replay of a saved log (or a raw capture) into the page.
    ActionDef{"OpenLogAction", ActionCategory::None, "Открыть лог-файл…", "Ctrl+O", nullptr},
    ActionDef{"GoHome", ActionCategory::Common, "Домашняя страница", nullptr, nullptr},
    // The service report of the page (PDF, HTML or a printer).
    ActionDef{"ReportAction", ActionCategory::None, "Отчёт о проверке…", "Ctrl+P", nullptr},
    ActionDef{"DoCommand", ActionCategory::Device, "Выполнить", nullptr, nullptr},
    ActionDef{"SettingsPinWrite", ActionCategory::Device, "Записать", nullptr, nullptr},
    ActionDef{"SettinsPinWrite2", ActionCategory::Device, "Записать", nullptr, nullptr},
    ActionDef{"SettingsStrWrite", ActionCategory::Device, "Записать", nullptr, nullptr},
    ActionDef{"SettingsStrWrite2", ActionCategory::Device, "Записать", nullptr, nullptr},
};

} // namespace

std::span<const ActionDef> actionTable() {
    return kActions;
}

} // namespace korvel
