#include "tools/dump/Steps.h"

namespace korvel::dump {

QList<StepSpec> calibrationSteps() { return {}; }

QStringList calibrationFieldLines(MainWindow&) { return {}; }

} // namespace korvel::dump
