// vornix-host: a host application for libvornix that keeps the messages
// callers add on an in-memory board and prints one line per operation.
//
//   vornix-host [--library PATH]
//
// It loads the library with dlopen (by default the libvornix that the
// loader finds beside the program's installation), writes a default
// Vornix.ini beside it when there is none, calls Init, runs Listen on a
// thread of its own, and on SIGINT or SIGTERM calls Stop from the main
// thread.  The exit status tells how Listen ended (see host_results.h).
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <pthread.h>
#  include <signal.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "default_settings.h"
#include "host_results.h"
#include "host_service.h"
#include "library_loader.h"
#include "listen_runner.h"
#include "operation_log.h"

namespace {

using vornix_host::LibraryStatusName;

#if defined(_WIN32)
// Windows has no SIGINT or SIGTERM for a console program: Ctrl+C and
// Ctrl+Break stand for them.
#  define VORNIX_HOST_STOP_EVENTS "Ctrl+C or Ctrl+Break"
#else
#  define VORNIX_HOST_STOP_EVENTS "SIGINT or SIGTERM"
// Sent by the listening thread to the main thread when Listen returned
// without Stop (an accept error).
constexpr int kListenEndedSignal = SIGUSR1;
#endif

const char kUsage[] =
    "usage: vornix-host [--library PATH]\n"
    "\n"
    "Serves the Vornix SOAP service with an in-memory message board.\n"
    "  --library PATH  the libvornix to load (default: " VORNIX_DEFAULT_LIBRARY
    ", found like any shared library)\n"
    "The port and the other settings come from Vornix.ini beside the library;\n"
    "a default one (PORT=8085) is written there when it is missing.\n" VORNIX_HOST_STOP_EVENTS
    " stops the service.  Exit status: 0 stopped, 2 usage,\n"
    "3 library not loadable, 4 Vornix.ini not writable, 13..18 the library's\n"
    "status code 513..518 minus 500.\n";

struct Options {
    std::string library = VORNIX_DEFAULT_LIBRARY;
    bool help = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--library" && i + 1 < argc) {
            options.library = argv[++i];
        } else {
            std::fprintf(stderr, "vornix-host: unexpected argument '%s'\n", argument.c_str());
            return false;
        }
    }
    return true;
}

#if defined(_WIN32)
// Set by the console control handler, which runs on a thread of the system's.
HANDLE StopRequested() {
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    SetEvent(StopRequested());
    return TRUE;
}

// Runs Listen on its own thread and, on Ctrl+C or Ctrl+Break, calls Stop
// from this thread.  Returns Listen's status code.
std::int32_t Serve(vornix_host::LoadedVornix& library, vornix_host::OperationLog& log) {
    std::int32_t listenResult = VORNIX_LISTENING_ERROR;
    const HANDLE listenEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread listener([&] {
        listenResult = library.Listen();
        SetEvent(listenEnded);
    });
    const HANDLE events[2] = {StopRequested(), listenEnded};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
        log.note("Ctrl+C received, stopping");
        library.Stop();
    }
    listener.join();
    CloseHandle(listenEnded);
    return listenResult;
}
#else
// The signals the main thread waits for.  Blocked in every thread (the
// library's threads inherit the mask), so only sigwait receives them.
sigset_t HandledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, kListenEndedSignal);
    return signals;
}

// Runs Listen on its own thread and, on SIGINT or SIGTERM, stops it from
// this thread.  Returns Listen's status code.
std::int32_t Serve(vornix_host::LoadedVornix& library, vornix_host::OperationLog& log,
                   const sigset_t& signals) {
    const pthread_t mainThread = pthread_self();
    vornix_host::ListenRunner listener(
        library, [mainThread] { pthread_kill(mainThread, kListenEndedSignal); });
    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) continue;
        if (received == kListenEndedSignal) {
            if (listener.returned()) return listener.join();
            continue;  // someone else's SIGUSR1: not ours
        }
        log.note(std::string(received == SIGINT ? "SIGINT" : "SIGTERM") + " received, stopping");
        return listener.stop([&log] { log.note("Listen is still running; Stop again"); });
    }
}
#endif

int Run(const Options& options) {
#if defined(_WIN32)
    StopRequested();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    const sigset_t signals = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

    vornix_host::OperationLog log(stdout);
    std::unique_ptr<vornix_host::LoadedVornix> library;
    try {
        library = std::make_unique<vornix_host::LoadedVornix>(options.library);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vornix-host: cannot load %s: %s\n", options.library.c_str(),
                     error.what());
        return vornix_host::kExitLoadFailed;
    }

    const std::string settingsPath = library->directory() + "/" + vornix_host::kSettingsFileName;
    switch (vornix_host::EnsureSettingsFile(library->directory())) {
        case vornix_host::SettingsOutcome::kPresent:
            break;
        case vornix_host::SettingsOutcome::kWritten:
            log.note("no Vornix.ini beside the library; wrote a default one to " + settingsPath +
                     " (PORT=8085)");
            break;
        case vornix_host::SettingsOutcome::kFailed:
            std::fprintf(stderr, "vornix-host: no %s and it cannot be written: %s\n",
                         settingsPath.c_str(), std::strerror(errno));
            return vornix_host::kExitSettingsFailed;
    }

    vornix_host::HostService service(log);
    vornix_host::ServeWith(&service);
    const std::int32_t initResult =
        library->Init(vornix_host::HostHelloWorld, vornix_host::HostAddMessage,
                      vornix_host::HostRemoveMessage, vornix_host::HostRemoveAllMessages);
    if (initResult != VORNIX_OK) {
        std::fprintf(stderr, "vornix-host: Init failed with %d (%s); settings: %s\n", initResult,
                     LibraryStatusName(initResult), settingsPath.c_str());
        vornix_host::ServeWith(nullptr);
        return vornix_host::ExitStatusForLibraryStatus(initResult);
    }
    log.note("serving " + library->file() + " on port " + std::to_string(library->GetPortNumber()) +
             "; " VORNIX_HOST_STOP_EVENTS " stops");

#if defined(_WIN32)
    const std::int32_t listenResult = Serve(*library, log);
#else
    const std::int32_t listenResult = Serve(*library, log, signals);
#endif
    vornix_host::ServeWith(nullptr);
    log.note("Listen returned " + std::to_string(listenResult) + " (" +
             LibraryStatusName(listenResult) + "); " + std::to_string(service.board().size()) +
             " messages were on the board");
    return vornix_host::ExitStatusForLibraryStatus(listenResult);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return vornix_host::kExitUsage;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Run(options);
}
