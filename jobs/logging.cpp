#include "jobs/logging_p.h"

namespace Arcavel {

Q_LOGGING_CATEGORY(lcArcavel, "arcavel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJava, "arcavel.java", QtWarningMsg)

} // namespace Arcavel
