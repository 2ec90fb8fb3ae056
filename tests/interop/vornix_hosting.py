"""Runs vornix-host for one test: a fresh copy of libvornix in a temporary
directory of its own, a Vornix.ini with a free loopback port beside it, the
host's output collected line by line, and an orderly stop with SIGTERM.

Also writes the shipped WSDL with its service address set to that port.
"""

import os
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

# How long the host may take to start serving, or to end after SIGTERM.
START_TIMEOUT_SECONDS = 20
STOP_TIMEOUT_SECONDS = 20
# How long a test waits for one line it expects from the host.
LINE_TIMEOUT_SECONDS = 10

# The address the shipped WSDL carries in place of a real one.
WSDL_ADDRESS_PLACEHOLDER = "http://localhost:8085/"


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def settings_text(port, extra_settings="", trace_file=None):
    """The host's Vornix.ini: port, extra_settings (more [SOAP] lines, first,
    so that one of them overrides a default below: the first key wins), the
    defaults and, with trace_file, the trace sent to that file."""
    debug = ("DEBUG_MODE=FILE\nDEBUG_FILE=%s\n" % trace_file if trace_file
             else "DEBUG_MODE=NO_DEBUG\n")
    return ("[SOAP]\nPORT=%d\n%sMAX_CONNEXION=100\nBACK_LOG=100\nTIMEOUT=10\n"
            "[DEBUG]\n%s" % (port, extra_settings, debug))


def write_wsdl(source, destination, port, scheme="http"):
    """Copies the WSDL with every service address set to 127.0.0.1:port."""
    with open(source, encoding="utf-8") as wsdl:
        text = wsdl.read()
    if WSDL_ADDRESS_PLACEHOLDER not in text:
        raise AssertionError("the WSDL has no address placeholder")
    with open(destination, "w", encoding="utf-8") as out:
        out.write(text.replace(WSDL_ADDRESS_PLACEHOLDER,
                               "%s://127.0.0.1:%d/" % (scheme, port)))
    return destination


class RunningHost:
    """vornix-host serving a private copy of the library.

    Use as a context manager; leaving it stops the host (SIGTERM) if it
    still runs.  write_settings=False leaves the directory without a
    Vornix.ini, so that the host writes its default one; port chooses the
    port of the settings (a free one by default); extra_settings adds
    [SOAP] lines, and traced=True sends the trace to the file trace_path
    (read it with trace()).
    """

    def __init__(self, host_program, library, write_settings=True, port=None,
                 extra_settings="", traced=False):
        """host_program is the program, or a list: a launcher and the program
        (a Windows build's vornix-host.exe runs through Wine)."""
        self.directory = tempfile.mkdtemp(prefix="vornix-interop-")
        self.windows = library.endswith(".dll")
        self.library = os.path.join(self.directory,
                                    "Vornix.dll" if self.windows else "libvornix.so.1")
        shutil.copyfile(library, self.library)
        self.port = port if port is not None else free_port()
        self.settings_path = os.path.join(self.directory, "Vornix.ini")
        self.trace_path = os.path.join(self.directory, "trace.txt") if traced else None
        if write_settings:
            with open(self.settings_path, "w", encoding="utf-8") as ini:
                ini.write(settings_text(self.port, extra_settings, self.trace_path))
        self.endpoint = "http://127.0.0.1:%d/" % self.port
        self._lines = queue.Queue()
        self.output = []  # every line read so far
        self.exit_status = None
        command = list(host_program) if isinstance(host_program, list) else [host_program]
        self._process = subprocess.Popen(
            command + ["--library", self.library],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL, cwd=self.directory)
        self._reader = threading.Thread(target=self._read_output, daemon=True)
        self._reader.start()

    def _read_output(self):
        for raw in self._process.stdout:
            # A Windows host writes its lines with "\r\n".
            self._lines.put(raw.decode("utf-8", errors="replace").rstrip("\r\n"))
        self._lines.put(None)

    def trace(self):
        """The trace file's text so far (Windows line ends made "\\n")."""
        try:
            with open(self.trace_path, encoding="utf-8", errors="replace") as trace:
                return trace.read().replace("\r\n", "\n")
        except FileNotFoundError:
            return ""

    def wait_for_line(self, predicate, timeout=LINE_TIMEOUT_SECONDS):
        """The first line not yet consumed for which predicate holds; fails
        when none comes within timeout or the output ends."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            try:
                line = self._lines.get(timeout=remaining)
            except queue.Empty:
                break
            if line is None:
                self._lines.put(None)
                break
            self.output.append(line)
            if predicate(line):
                return line
        raise AssertionError("vornix-host did not print the expected line; output:\n"
                             + "\n".join(self.output))

    def wait_until_serving(self):
        return self.wait_for_line(lambda line: line.startswith("vornix-host: serving"),
                                  START_TIMEOUT_SECONDS)

    def operation_line(self, operation):
        """The next line that records operation ("add", "hello", ...)."""
        marker = " %s " % operation
        return self.wait_for_line(lambda line: marker in line and " -> " in line)

    def stop(self, sig=None):
        """Sends sig and returns the exit status.  By default SIGTERM, or for
        a Windows host SIGINT, which Wine turns into the Ctrl+C that such a
        host stops on (SIGTERM would end the process at once)."""
        if sig is None:
            sig = signal.SIGINT if self.windows else signal.SIGTERM
        if self._process.poll() is None:
            self._process.send_signal(sig)
        try:
            self.exit_status = self._process.wait(timeout=STOP_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
            raise AssertionError("vornix-host did not stop after %s" % sig)
        self._reader.join(timeout=STOP_TIMEOUT_SECONDS)
        while True:
            try:
                line = self._lines.get(timeout=LINE_TIMEOUT_SECONDS)
            except queue.Empty:
                break
            if line is None:
                break
            self.output.append(line)
        return self.exit_status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self._process.poll() is None:
            self.stop()
        self._process.stdout.close()
        shutil.rmtree(self.directory, ignore_errors=True)
        return False
