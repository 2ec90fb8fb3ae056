#!/usr/bin/python3
"""Checks the Windows release zip as a Windows host developer gets it.

Unpacked into an empty directory, the zip must hold exactly the files of
the release; Vornix.dll must export the four functions and import Windows
system DLLs only; Vornix.lib must be a COFF import library in Microsoft's
short format naming exactly the four exports of Vornix.dll, and
libvornix.dll.a a MinGW one naming the same.  A C host built with MinGW
against libvornix.dll.a and the shipped header, and the same host linked by
lld-link against Vornix.lib, each run under Wine with the sample Vornix.ini
beside the DLL and answer a Linux vornix-call."""

import argparse
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

EXPORTS = {"Init", "Listen", "Stop", "GetPortNumber"}
STEP_TIMEOUT_SECONDS = 120
ANSWER_TIMEOUT_SECONDS = 30
MINGW_CC = "x86_64-w64-mingw32-gcc-posix"
MINGW_LIBRARIES = "/usr/x86_64-w64-mingw32/lib"
IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMPORT_CODE = 0
IMPORT_NAME = 1  # the import name is the symbol, undecorated


def run(*command, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, cwd=cwd,
                          timeout=STEP_TIMEOUT_SECONDS)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s"
                             % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout


def archive_members(path):
    """(name, data) of each member of a Unix ar archive (a .lib or .a)."""
    with open(path, "rb") as archive:
        data = archive.read()
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError("%s is not an archive" % path)
    members, offset = [], 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60]
        size = int(header[48:58].decode().strip())
        members.append((header[0:16].decode().strip(), data[offset + 60:offset + 60 + size]))
        offset += 60 + size + (size & 1)
    return members


def short_imports(path):
    """(machine, type, name type, symbol, dll) of each short import member."""
    imports = []
    for _, member in archive_members(path):
        signature1, signature2 = struct.unpack_from("<HH", member)
        if (signature1, signature2) != (0, 0xFFFF):
            continue
        machine, = struct.unpack_from("<H", member, 6)
        kind, = struct.unpack_from("<H", member, 18)
        symbol, dll = member[20:].split(b"\0")[:2]
        imports.append((machine, kind & 3, (kind >> 2) & 7, symbol.decode(), dll.decode()))
    return imports


def free_port():
    while True:
        port = random.randint(20000, 32000)
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vornix-windows-zip-")
        cls.unpacked = os.path.join(cls.work, "unpacked")
        os.mkdir(cls.unpacked)
        with zipfile.ZipFile(OPTIONS.zip) as release:
            release.extractall(cls.unpacked)
        tops = os.listdir(cls.unpacked)
        if len(tops) != 1:
            raise AssertionError("the zip has %s at its top, not one directory" % tops)
        cls.top = os.path.join(cls.unpacked, tops[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.top, *parts)

    def test_holds_exactly_the_release_files(self):
        files = set()
        for directory, _, names in os.walk(self.top):
            for name in names:
                files.add(os.path.relpath(os.path.join(directory, name), self.top))
        self.assertEqual(files, {
            "bin/Vornix.dll", "bin/Vornix.ini", "bin/vornix-host.exe", "bin/vornix-call.exe",
            "include/vornix.h", "lib/Vornix.lib", "lib/libvornix.dll.a", "lib/Vornix.def",
            "share/vornix/vornix.wsdl", "README-Windows.txt", "COPYRIGHT.txt",
            "licenses/GPL-2.txt"})
        with open(self.path("bin", "Vornix.ini"), "rb") as ini:
            settings = ini.read()
        self.assertIn(b"\r\nPORT=", settings)
        self.assertNotIn(b"\n", settings.replace(b"\r\n", b""), "Windows line ends throughout")

    def test_dll_exports_four_functions_and_imports_system_dlls_only(self):
        run(OPTIONS.check_dll, "x86_64-w64-mingw32-objdump", self.path("bin", "Vornix.dll"))

    def test_msvc_import_library_names_exactly_the_four_exports(self):
        library = self.path("lib", "Vornix.lib")
        imports = short_imports(library)
        self.assertEqual({symbol for *_, symbol, _ in imports}, EXPORTS)
        self.assertEqual(len(imports), len(EXPORTS))
        for machine, kind, name_type, symbol, dll in imports:
            self.assertEqual((machine, kind, name_type, dll),
                             (IMAGE_FILE_MACHINE_AMD64, IMPORT_CODE, IMPORT_NAME, "Vornix.dll"),
                             symbol)
        # LLVM's reader sees the same: a thunk and an __imp_ pointer for each.
        listing = run("llvm-readobj", library)
        self.assertEqual({line.split()[1] for line in listing.splitlines()
                          if line.startswith("Symbol: ")},
                         EXPORTS | {"__imp_" + name for name in EXPORTS})

    def test_mingw_import_library_names_exactly_the_four_exports(self):
        symbols = run("x86_64-w64-mingw32-nm", "--defined-only", self.path("lib", "libvornix.dll.a"))
        imported = {line.split()[-1][len("__imp_"):] for line in symbols.splitlines()
                    if line.split() and line.split()[-1].startswith("__imp_")}
        self.assertEqual(imported, EXPORTS)

    def host_directory(self, name):
        """An empty directory with the zip's Vornix.dll and its sample
        Vornix.ini beside it, the sample's port made a free one."""
        directory = os.path.join(self.work, name)
        os.mkdir(directory)
        shutil.copy(self.path("bin", "Vornix.dll"), directory)
        port = free_port()
        with open(self.path("bin", "Vornix.ini"), "rb") as sample:
            settings = sample.read()
        self.assertIn(b"\r\nPORT=8085\r\n", settings)
        with open(os.path.join(directory, "Vornix.ini"), "wb") as ini:
            ini.write(settings.replace(b"\r\nPORT=8085\r\n", b"\r\nPORT=%d\r\n" % port))
        return directory, port

    def check_host_serves(self, program, port):
        """Runs PROGRAM under Wine, calls it from this side, ends its input."""
        host = subprocess.Popen([OPTIONS.launcher, program], cwd=os.path.dirname(program),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        output = []
        try:
            for line in host.stdout:
                output.append(line.decode(errors="replace"))
                if "listening on port" in output[-1]:
                    break
            self.assertIn("listening on port %d\r\n" % port, output, "".join(output))
            endpoint = "http://127.0.0.1:%d/" % port
            for arguments, answer in ((["hello"], "42\n"),
                                      (["add", "--id", "7", "--text", "x"], "0\n"),
                                      (["remove", "0"], "1\n")):
                got = subprocess.run([OPTIONS.call, "--endpoint", endpoint] + arguments,
                                     capture_output=True, text=True,
                                     timeout=ANSWER_TIMEOUT_SECONDS)
                self.assertEqual(got.stdout, answer, arguments)
            host.stdin.close()
            status = host.wait(timeout=STEP_TIMEOUT_SECONDS)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        output.extend(line.decode(errors="replace") for line in host.stdout.readlines())
        host.stdout.close()
        self.assertEqual(status, 0, "".join(output))
        self.assertIn("add 7\r\n", output)
        self.assertIn("Listen returned 512\r\n", output)

    def test_host_built_with_mingw_against_the_import_library(self):
        directory, port = self.host_directory("mingw-host")
        program = os.path.join(directory, "host.exe")
        run(MINGW_CC, "-Wall", "-Wextra", "-Werror", "-I" + self.path("include"),
            OPTIONS.example, "-L" + self.path("lib"), "-lvornix", "-o", program)
        self.check_host_serves(program, port)

    def test_host_linked_by_lld_link_against_vornix_lib(self):
        # The object is MinGW's (this machine has no Microsoft headers or C
        # runtime); what is checked is that a Microsoft-style linker reads
        # Vornix.lib and the program it makes loads the DLL through it.
        directory, port = self.host_directory("lld-link-host")
        program = os.path.join(directory, "host.exe")
        object_file = os.path.join(self.work, "host.obj")
        run(MINGW_CC, "-Wall", "-Wextra", "-Werror", "-O2", "-DVORNIX_HOST_NO_C_RUNTIME",
            "-I" + self.path("include"), "-c", OPTIONS.example, "-o", object_file)
        run("lld-link", "/nologo", object_file, self.path("lib", "Vornix.lib"),
            os.path.join(MINGW_LIBRARIES, "libkernel32.a"), "/entry:HostEntry",
            "/subsystem:console", "/nodefaultlib", "/out:" + program)
        tables = run("x86_64-w64-mingw32-objdump", "-p", program)
        self.assertIn("DLL Name: Vornix.dll", tables)
        self.check_host_serves(program, port)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--call", required=True, help="a Linux vornix-call")
    parser.add_argument("--launcher", required=True, help="runs a Windows program (Wine)")
    parser.add_argument("--example", required=True, help="the Windows host's C source")
    parser.add_argument("--check-dll", required=True, help="scripts/windows-check-dll.sh")
    OPTIONS, rest = parser.parse_known_args()
    for option, value in vars(OPTIONS).items():
        setattr(OPTIONS, option, os.path.abspath(value))
    sys.argv[1:] = rest
    unittest.main(verbosity=2)
