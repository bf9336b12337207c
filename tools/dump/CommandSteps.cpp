#include "tools/dump/Steps.h"

namespace korvel::dump {

QList<StepSpec> commandSteps() { return {}; }

} // namespace korvel::dump
