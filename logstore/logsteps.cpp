/*
 * Supplies the LogSteps port's real object, shared by all callers.
 */
#include "logstore/internal/logsteps.h"

namespace platform {

template <>
LogSteps& Port<LogSteps>::Real() {
  // Built on the first call.
  static LogSteps none;
  return none;
}

}  // namespace platform
