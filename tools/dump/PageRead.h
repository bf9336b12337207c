#pragma once
// The "Логгер" page's values as korvel-dump prints them: every value field and
// rewritten caption with its text, colour and whether its row is open, and the bars.

#include "tools/dump/DumpFormat.h"

namespace korvel {
class LoggerPage;
}

namespace korvel::dump {

PageDump readPage(LoggerPage& page);

} // namespace korvel::dump
