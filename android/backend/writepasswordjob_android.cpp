#include "jobs/passwordjobs_p.h"

namespace Arcavel {

// Stand-in until the key store backend exists; like every backend it ends the job.
void WritePasswordJobPrivate::scheduledStart()
{
    q->emitFinishedWithError(OtherError, tr("Storing secrets is not available yet"));
}

} // namespace Arcavel
