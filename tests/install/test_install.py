#!/usr/bin/python3
"""Installs the build into a temporary prefix, moves the prefix elsewhere
(the installation must not depend on where it was put), and checks that
outside hosts built with find_package(Vornix) and with pkg-config serve
calls made with the installed vornix-call, and that the installed
vornix-host finds its library by itself."""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

STEP_TIMEOUT_SECONDS = 240
RUN_TIMEOUT_SECONDS = 20


def run(*command, env=None, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=STEP_TIMEOUT_SECONDS)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s"
                             % (" ".join(command), done.returncode, done.stdout, done.stderr))
    return done.stdout


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Served:
    """A host program started with a Vornix.ini for a free port; stopped with
    SIGTERM on leaving."""

    def __init__(self, command, settings_path, ready_text):
        self.port = free_port()
        with open(settings_path, "w", encoding="utf-8") as ini:
            ini.write("[SOAP]\nPORT=%d\n" % self.port)
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True,
                                        stdin=subprocess.DEVNULL)
        self.output = []
        for line in self.process.stdout:
            self.output.append(line)
            if ready_text in line:
                return
        raise AssertionError("%s did not start:\n%s" % (command[0], "".join(self.output)))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=RUN_TIMEOUT_SECONDS)
        self.output.extend(self.process.stdout.readlines())
        self.process.stdout.close()
        return status


class Installation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vornix-install-")
        installed = os.path.join(cls.work, "installed")
        run("cmake", "--install", OPTIONS.build_dir, "--prefix", installed)
        # A second installation keeps the settings that a host made.
        cls.libdir = os.path.dirname(cls.find(installed, "libvornix.so.1"))
        with open(os.path.join(cls.libdir, "Vornix.ini"), "a", encoding="utf-8") as ini:
            ini.write("; changed by the host\n")
        run("cmake", "--install", OPTIONS.build_dir, "--prefix", installed)
        with open(os.path.join(cls.libdir, "Vornix.ini"), encoding="utf-8") as ini:
            cls.settings_after_reinstall = ini.read()
        cls.prefix = os.path.join(cls.work, "moved")
        os.rename(installed, cls.prefix)
        cls.libdir = os.path.dirname(cls.find(cls.prefix, "libvornix.so.1"))
        cls.call = os.path.join(cls.prefix, "bin", "vornix-call")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @staticmethod
    def find(root, name):
        for directory, _, files in os.walk(root):
            if name in files:
                return os.path.join(directory, name)
        raise AssertionError("%s not installed under %s" % (name, root))

    def settings_path(self):
        return os.path.join(self.libdir, "Vornix.ini")

    def test_installs_every_file(self):
        lib = os.path.relpath(self.libdir, self.prefix)
        for path in ("include/vornix.h", "bin/vornix-host", "bin/vornix-call",
                     "share/vornix/vornix.wsdl", "share/vornix/Vornix.ini",
                     lib + "/libvornix.so.1.0.0", lib + "/libvornix.so", lib + "/Vornix.ini",
                     lib + "/pkgconfig/vornix.pc", lib + "/cmake/Vornix/VornixConfig.cmake",
                     lib + "/cmake/Vornix/VornixConfigVersion.cmake"):
            self.assertTrue(os.path.exists(os.path.join(self.prefix, path)), path)
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libvornix.so.1")),
                         "libvornix.so.1.0.0")
        dynamic = run("readelf", "-d", os.path.join(self.libdir, "libvornix.so.1.0.0"))
        self.assertIn("Library soname: [libvornix.so.1]", dynamic)
        self.assertIn("; changed by the host", self.settings_after_reinstall)

    def check_outside_host(self, program):
        host = Served([program], self.settings_path(), "listening on port")
        endpoint = "http://127.0.0.1:%d/" % host.port
        try:
            self.assertEqual(run(self.call, "--endpoint", endpoint, "hello"), "42\n")
            self.assertEqual(run(self.call, "--endpoint", endpoint, "add", "--id", "7",
                                 "--priority", "eHigh", "--link", "x&y"), "0\n")
            self.assertEqual(run(self.call, "--endpoint", endpoint, "remove", "0"), "1\n")
        finally:
            status = host.stop()
        self.assertEqual(status, 0, "".join(host.output))
        self.assertIn("add 7 priority 2 link x&y\n", host.output)
        self.assertIn("Listen returned 512\n", host.output)

    def test_host_built_with_find_package(self):
        build = os.path.join(self.work, "find-package")
        run("cmake", "-S", OPTIONS.source_dir, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix)
        run("cmake", "--build", build)
        self.check_outside_host(os.path.join(build, "outside-host"))

    def test_host_built_with_pkg_config(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.libdir, "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "vornix", env=env).split()
        libdir = run("pkg-config", "--variable=libdir", "vornix", env=env).strip()
        self.assertEqual(os.path.realpath(libdir), os.path.realpath(self.libdir))
        inidir = run("pkg-config", "--variable=inidir", "vornix", env=env).strip()
        self.assertEqual(os.path.realpath(inidir), os.path.realpath(self.libdir))
        program = os.path.join(self.work, "pkg-config-host")
        run("cc", "-Wall", "-Wextra", "-Werror", "-o", program,
            os.path.join(OPTIONS.source_dir, "host_example.c"), *flags, "-pthread",
            "-Wl,-rpath," + libdir)
        self.check_outside_host(program)

    def test_installed_vornix_host_finds_its_library(self):
        host = Served([os.path.join(self.prefix, "bin", "vornix-host")], self.settings_path(),
                      "vornix-host: serving")
        try:
            # "vornix-host: serving PATH on port N; ..."
            loaded = host.output[-1].split()[2]
            self.assertEqual(os.path.realpath(os.path.dirname(loaded)),
                             os.path.realpath(self.libdir))
            self.assertEqual(run(self.call, "--endpoint", "http://127.0.0.1:%d/" % host.port,
                                 "hello"), "0\n")
        finally:
            status = host.stop()
        self.assertEqual(status, 0, "".join(host.output))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    unittest.main(verbosity=2)
