/*
 * Starts rand() on a time-dependent sequence; shutdown has nothing to undo.
 */
#include "core/Prerequisites.h"

#include "core/Time.h"

#include <cstdlib>

namespace prerequisites
{
void init()
{
    srand(unsigned(zyr_time::getSecondsSince1970()));
}

void shutdown() {}
}  // namespace prerequisites
