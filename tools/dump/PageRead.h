#pragma once
// The "Логгер" page's values as korvel-dump prints them: every value field and
// rewritten caption with its text, colour and whether its row is open, and the bars,
// read from the page's model.

#include "tools/dump/DumpFormat.h"

namespace korvel {
class PageModel;
}

namespace korvel::dump {

PageDump readPage(const PageModel& page);

} // namespace korvel::dump
