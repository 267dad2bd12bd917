// The helper that swaps a staged update into place once the application has exited.
// Usage: quillery-update-helper PIDFD APP STAGED BACKUP
// Started detached by the application, with null standard streams; plain C++ and libc.
#include "update/UpdateSwap.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    qs::UpdateSwapRequest request;
    request.appProcess = std::atoi(argv[1]);
    request.app = argv[2];
    request.staged = argv[3];
    request.backup = argv[4];
    request.startAfter = "Contents/bin/quillery";
    return qs::runUpdateSwap(request) == qs::UpdateSwapOutcome::swapped ? 0 : 1;
}
