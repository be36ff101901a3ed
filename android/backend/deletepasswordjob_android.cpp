#include "jobs/passwordjobs_p.h"

namespace Arcavel {

// Stand-in until the key store backend exists; like every backend it ends the job.
void DeletePasswordJobPrivate::scheduledStart()
{
    q->emitFinishedWithError(OtherError, tr("Deleting secrets is not available yet"));
}

} // namespace Arcavel
