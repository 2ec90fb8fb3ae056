#!/usr/bin/env python3
"""Checks the include graph of the library and its tools.

Layers, lowest first: include/ (the public header), platform/, trace/,
service/ (itself in tiers, below), host/, tools/.  A file may include from
its own folder and from lower layers only, and the tools use the library
through include/vornix.h, never host/.  Operating-system headers are
included in platform/ alone; the rest of the library sees the system only
through platform/ and the engine's own header (<stdsoap2.h>), which only
service/runtime.h includes: every other file includes that header, which
checks that it is compiled with the runtime's settings.

The library's state table, State(), is reached only at the C boundary:
host/exports.cpp, host/load_events.cpp and its own definition.

Ties the include graph cannot see follow the same rule: a forward
declaration of a type ("struct X;") must name a type of its own folder or a
lower one, and the operation skeletons (soap_serve_ns__*) are declared and
called only in service/operations/, where the request switch runs them.

Every source file of the library and the tests is named in a
CMakeLists.txt (the source lists are explicit, so a file left out would
silently not be built).

Prints every breach as "file:line: text" and exits 1 when there is one.
Run from anywhere: ./scripts/check-includes.py
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Folder -> rank.  An include must reach a lower rank or the same folder.
RANKS = {
    "include": 0,
    "platform": 1,
    "trace": 2,
    "service": 2.5,  # service/limits.h, below every tier of the service
    "service/memory": 2.75,  # the engine's allocator, linked with the runtime
    "service/contract": 3,
    "service/text": 3,
    "service/encoding": 4,
    "service/engine": 4,
    "service/server": 5,
    "service/operations": 6,
    "service/client": 6,
    "host": 7,
    "tools": 8,
}
LIBRARY = ("include", "platform", "trace", "service", "host")
# Pairs that the ranks alone would allow: the tools reach the host layer only
# through the exported functions of include/vornix.h.
FORBIDDEN = {("tools", "host")}

# Headers the library may include besides its own: the C++ standard
# library, the C headers it wraps, the engine, and OpenSSL (openssl/...),
# the engine's TLS layer.
STANDARD = set("""
algorithm any array atomic bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath condition_variable csetjmp csignal cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cwchar cwctype deque exception filesystem
forward_list fstream functional future initializer_list iomanip ios iosfwd
iostream istream iterator limits list locale map memory mutex new numeric
optional ostream queue random ratio regex set shared_mutex sstream stack
stdexcept streambuf string string_view system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility variant vector
stdint.h stddef.h wchar.h stdsoap2.h
""".split())

# The one file of the library and the tools that includes the engine's header.
ENGINE_HEADER = "stdsoap2.h"
ENGINE_HEADER_OWNER = "service/runtime.h"

STATE_CALL = re.compile(r"\bState\(\)")
C_BOUNDARY = {"host/exports.cpp", "host/load_events.cpp", "host/library_state.cpp",
              "host/library_state.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# A forward declaration of a type, and a definition of one.
FORWARD = re.compile(r"^\s*(?:struct|class)\s+(\w+)\s*;")
DEFINITION = re.compile(r"^\s*(?:struct|class)\s+(\w+)\b(?:\s+final)?\s*(?::[^;{]*)?\{")
# The operation skeletons, and the folder that alone may name them.
SKELETON = re.compile(r"\bsoap_serve_ns__")
SKELETON_FOLDER = "service/operations"


def folder_of(relative):
    """The ranked folder that holds relative (a path inside the tree)."""
    parts = relative.split("/")
    if parts[0] == "service" and len(parts) > 2:
        return "service/" + parts[1]
    return parts[0] if parts[0] in RANKS else None


def folder_of_include(target):
    if "/" not in target:
        return "include" if target == "vornix.h" else None
    return folder_of(target)


def unlisted_sources():
    """Source files that no CMakeLists.txt of their folder or above names."""
    found = []
    for top in ("platform", "trace", "service", "host", "tools", "tests"):
        for path in sorted((ROOT / top).rglob("*.cpp")):
            relative = path.relative_to(ROOT)
            if relative.parts[:2] == ("tests", "install"):
                continue  # built by the installation test, outside this build
            listed = False
            folder = path.parent
            while not listed and folder != ROOT.parent:
                lists = folder / "CMakeLists.txt"
                if lists.is_file():
                    inner = path.relative_to(folder).as_posix()
                    listed = re.search(r"(^|[\s/(])" + re.escape(inner) + r"\b",
                                       lists.read_text()) is not None
                if folder == ROOT:
                    break
                folder = folder.parent
            if not listed:
                found.append(f"{relative.as_posix()}: named in no CMakeLists.txt")
    return found


def type_definitions(files):
    """Type name -> the ranked folders of the library's files that define it."""
    defined = {}
    for path in files:
        relative = path.relative_to(ROOT).as_posix()
        folder = folder_of(relative)
        if folder is None or relative.split("/")[0] not in LIBRARY:
            continue
        for line in path.read_text(errors="replace").splitlines():
            match = DEFINITION.match(line)
            if match:
                defined.setdefault(match.group(1), set()).add(folder)
    return defined


def main():
    breaches = []
    files = [p for top in ("include", "platform", "trace", "service", "host", "tools")
             for p in (ROOT / top).rglob("*")]
    files = [p for p in files if p.suffix in (".h", ".cpp", ".c") and p.is_file()]
    defined = type_definitions(files)
    for path in sorted(files):
        relative = path.relative_to(ROOT).as_posix()
        source = folder_of(relative)
        if source is None:
            continue  # tests, fuzz, bench, build directories
        in_library = relative.split("/")[0] in LIBRARY
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            code = line.split("//")[0]
            if in_library and source != SKELETON_FOLDER and SKELETON.search(code):
                breaches.append(f"{relative}:{number}: {line.strip()}  "
                                f"(the skeletons belong to {SKELETON_FOLDER}/)")
            forward = FORWARD.match(code)
            if in_library and forward:
                for owner in sorted(defined.get(forward.group(1), ())):
                    if owner != source and (RANKS[owner] >= RANKS[source]
                                            or (source, owner) in FORBIDDEN):
                        breaches.append(f"{relative}:{number}: {line.strip()}  "
                                        f"({source}/ may not declare a type of {owner}/)")
            if (in_library and relative not in C_BOUNDARY and STATE_CALL.search(line)
                    and not line.lstrip().startswith("//")):
                breaches.append(f"{relative}:{number}: {line.strip()}  (State() outside the C boundary)")
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, target = match.group(1) == '"', match.group(2)
            where = f"{relative}:{number}: {line.strip()}"
            if not quoted:
                if target == ENGINE_HEADER and relative != ENGINE_HEADER_OWNER:
                    breaches.append(f"{where}  (include {ENGINE_HEADER_OWNER}, not <{ENGINE_HEADER}>)")
                    continue
                if (in_library and source != "platform" and target not in STANDARD
                        and not target.startswith("openssl/")):
                    breaches.append(f"{where}  (operating-system header outside platform/)")
                continue
            target_folder = folder_of_include(target)
            if target_folder is None:
                continue  # a tool's own header, found beside it
            if target_folder != source and (RANKS[target_folder] >= RANKS[source]
                                            or (source, target_folder) in FORBIDDEN):
                breaches.append(f"{where}  ({source}/ may not include {target_folder}/)")
    breaches += unlisted_sources()
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} breaches of the layer rules")
        return 1
    print("include graph: layers run one way; OS headers only in platform/; "
          f"<{ENGINE_HEADER}> only through {ENGINE_HEADER_OWNER}; "
          "no forward declaration up a layer; the skeletons only in service/operations/; "
          "State() only at the C boundary; every source file in a CMake list")
    return 0


if __name__ == "__main__":
    sys.exit(main())
