/* A Vornix host for Windows in C: it answers the liveness call with 42,
 * prints the port and the number of every message it is given, and stops
 * when its standard input ends.
 *
 * It uses the Win32 API alone, no C library, so that the same file links
 * against either import library of the release:
 *
 *   x86_64-w64-mingw32-gcc -Iinclude windows_host.c -Llib -lvornix -o host.exe
 *   clang --target=x86_64-pc-windows-msvc -DVORNIX_HOST_NO_C_RUNTIME -c windows_host.c
 *   lld-link windows_host.obj lib/Vornix.lib kernel32.lib /entry:HostEntry
 *
 * Copy Vornix.dll and its Vornix.ini beside host.exe. */
#include <windows.h>

#include <vornix.h>

static void write_text(const char *text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)lstrlenA(text), &written, NULL);
}

/* "before" VALUE "after" in one write, so that lines of threads that print
 * at once do not mix. */
static void write_line(const char *before, long value, const char *after) {
    char line[128];
    char digits[24];
    int count = 0;
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[count++] = '-';
    int length = 0;
    for (const char *c = before; *c != '\0' && length < 60; ++c) line[length++] = *c;
    while (count > 0) line[length++] = digits[--count];
    for (const char *c = after; *c != '\0' && length < 126; ++c) line[length++] = *c;
    line[length] = '\0';
    write_text(line);
}

/* The callbacks run on the library's connection threads, several at once. */
static int32_t on_hello(void) { return 42; }

static int32_t on_add(sKOVAMessage *message) {
    if (message == NULL) return 2;
    write_line("add ", (long)message->nId, "\r\n");
    return 0;
}

static int32_t on_remove(uint32_t id) { return id == 0 ? 1 : 0; }

static int32_t on_remove_all(void) { return 0; }

static volatile LONG listen_status = VORNIX_LISTENING_ERROR;

static DWORD WINAPI run_listen(LPVOID unused) {
    (void)unused;
    InterlockedExchange(&listen_status, Listen()); /* blocks until Stop */
    return 0;
}

static int serve(void) {
    /* Init reads Vornix.ini beside Vornix.dll and binds the port. */
    int32_t status = Init(on_hello, on_add, on_remove, on_remove_all);
    if (status != VORNIX_OK) {
        write_line("Init failed: ", (long)status, "\r\n");
        return 1;
    }
    write_line("listening on port ", (long)GetPortNumber(), "\r\n");

    HANDLE listener = CreateThread(NULL, 0, run_listen, NULL, 0, NULL);
    if (listener == NULL) return 1;

    char input[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), input, sizeof input, &got, NULL) && got > 0) {
    }
    /* A Stop made before Listen has started its loop is lost (Listen clears
     * it when it starts): repeat until it ends. */
    while (WaitForSingleObject(listener, 0) == WAIT_TIMEOUT) {
        Stop();
        WaitForSingleObject(listener, 200);
    }
    CloseHandle(listener);
    write_line("Listen returned ", (long)listen_status, "\r\n");
    return listen_status == VORNIX_OK ? 0 : 1;
}

#if defined(VORNIX_HOST_NO_C_RUNTIME)
/* The entry point when no C runtime starts the program. */
void HostEntry(void) { ExitProcess((UINT)serve()); }
#else
int main(void) { return serve(); }
#endif
