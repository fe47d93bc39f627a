// kelvanorix-worker: records the notes of a dump in a process of its own, so that a plugin that
// crashes or hangs takes only the worker with it. It talks to the dump over its standard input
// and output (docs/worker-protocol.md); whatever the plugin prints goes to standard error, so
// that it cannot mix with the messages.

#include "platform/diagnostics.h"
#include "platform/floatingPoint.h"
#include "platform/headlessDisplay.h"
#include "worker/workerSession.h"

#include <cstdio>

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include "platform/standardOutput.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

HANDLE messageHandle = INVALID_HANDLE_VALUE;

// Windows has no signal that tells the dump how the worker ended: a plugin that crashes is
// reported in a "crashed" message, and the worker ends at once, with no debugger and no dialog.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "crashed exception%%200x%08lX\n",
                                     static_cast<unsigned long>(code));
    DWORD written = 0;
    WriteFile(messageHandle, line, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace
#endif

int main() {
    kelvanorix::offerHeadlessDisplay();
    kelvanorix::setupFloatingPoint();
    kelvanorix::setDiagnosticStream(nullptr);
    // The messages keep the real standard output; the plugin's own printing goes to the errors.
#ifdef _WIN32
    // The messages end their lines with '\n' alone, and are read as they are sent.
    _setmode(_fileno(stdin), _O_BINARY);
    const int messages = _dup(1);
    _setmode(messages, _O_BINARY);
    _dup2(2, 1);
    std::FILE* const out = _fdopen(messages, "wb");
    messageHandle = reinterpret_cast<HANDLE>(_get_osfhandle(messages));
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
#else
    // A worker whose front end has gone, whatever ended it, goes too.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return kelvanorix::workerSession::exitBadMessage;
    std::FILE* const out = kelvanorix::claimStandardOutput();
    // The requests come on a descriptor of the worker's own; a program the plugin starts reads
    // /dev/null and holds neither pipe open.
    const int requests = fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (requests < 0 || nothing < 0 || dup2(nothing, 0) < 0)
        return kelvanorix::workerSession::exitBadMessage;
    close(nothing);
    std::FILE* const in = fdopen(requests, "r");
    if (!in)
        return kelvanorix::workerSession::exitBadMessage;
#endif
    if (!out || out == stdout)
        return kelvanorix::workerSession::exitBadMessage;
#ifdef _WIN32
    std::FILE* const in = stdin;
#endif
    return kelvanorix::workerSession(in, out).run();
}
