#!/usr/bin/env bash
# Makes the release artifacts of this checkout in build-release/out/:
#  - the Debian packages (packaging/debian/control): libvornix1 (the shared
#    library), libvornix-common (Vornix.ini under /etc with its link beside
#    the library, the sample, the WSDL), libvornix-dev (header, vornix.pc,
#    the CMake package), vornix (vornix-host, vornix-call);
#  - the Windows zip vornix-VERSION-windows-x64.zip (cmake/WindowsInstall.cmake).
# Each is built from its own preset (release, release-windows) and
# installed component by component with cmake --install; the packages are
# then made with Debian's own tools: dpkg-shlibdeps computes their
# dependencies, dpkg-gencontrol writes their control files, dpkg-deb builds
# them.  The version is the project's (CMakeLists.txt), the same as the
# library's SONAME and vornix.pc.  Installs its own dependencies.
#
#   ./scripts/release.sh            both
#   ./scripts/release.sh debian     only the Debian packages
#   ./scripts/release.sh windows    only the Windows zip
set -euo pipefail
umask 022
cd "$(dirname "$0")/.."
source=$PWD
what=${1:-all}
case "$what" in
  all|debian|windows) ;;
  *) echo "usage: $0 [debian|windows]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh scripts/windows-packages.txt
jobs=$(nproc)
out=$source/build-release/out
mkdir -p "$out"
# Every date the tools write (the changelog, file times in the archives) is
# the time of the commit, so the same checkout gives the same artifacts.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

# Installs one component of a configured build into a directory of its own.
install_component() {  # BUILD_DIR COMPONENT DESTDIR [cmake --install options]
  local build=$1 component=$2 destination=$3
  shift 3
  DESTDIR=$destination cmake --install "$build" --component "$component" --strip "$@" >/dev/null
}

# --- Debian packages -----------------------------------------------------
make_debian_packages() {
  local build=$source/build-release/linux
  # The flags Debian builds every package with (hardening, fortified
  # functions, read-only relocations).
  cmake --preset release \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" >/dev/null
  cmake --build --preset release -j "$jobs" >/dev/null
  # shellcheck source=/dev/null
  source "$build/release.env"

  # The tools' working directory: debian/control and debian/changelog, one
  # staging tree per package under debian/PACKAGE.
  local work=$source/build-release/debian
  rm -rf "$work" "$out"/*.deb
  mkdir -p "$work/debian"
  sed "s/@SOVERSION@/$VORNIX_SOVERSION/g" "$source/packaging/debian/control" >"$work/debian/control"
  local maintainer
  maintainer=$(sed -n 's/^Maintainer: //p' "$source/packaging/debian/control")
  {
    echo "vornix ($VORNIX_VERSION) stable; urgency=medium"
    echo
    echo "  * Vornix $VORNIX_VERSION."
    echo
    echo " -- $maintainer  $(date -R -u -d "@$SOURCE_DATE_EPOCH")"
  } >"$work/debian/changelog"
  cd "$work"

  local runtime=libvornix$VORNIX_SOVERSION
  local -A component_of=([$runtime]=Runtime [libvornix-common]=Settings
                         [libvornix-dev]=Development [vornix]=Tools)
  local package
  for package in "$runtime" libvornix-common libvornix-dev vornix; do
    local root=debian/$package
    install_component "$build" "${component_of[$package]}" "$PWD/$root"
    local docs=$root/usr/share/doc/$package
    mkdir -p "$docs" "$root/DEBIAN"
    cp "$source/packaging/debian/copyright" "$docs/copyright"
    gzip -9n <debian/changelog >"$docs/changelog.gz"
  done

  # What each package holds besides its installed files.
  echo "libvornix $VORNIX_SOVERSION $runtime (>= $VORNIX_VERSION)" >"debian/$runtime/DEBIAN/shlibs"
  echo "activate-noawait ldconfig" >"debian/$runtime/DEBIAN/triggers"
  # The exported symbols, each with the version that brought it: the build
  # fails when the library exports anything else (-c4).
  sed "s/@SOVERSION@/$VORNIX_SOVERSION/g" "$source/packaging/debian/libvornix.symbols" \
    >"debian/$runtime.symbols"
  dpkg-gensymbols -c4 -p"$runtime" -P"debian/$runtime" \
    -e"debian/$runtime/usr/lib/*/libvornix.so.*.*"
  mkdir -p debian/vornix/usr/share/man/man1
  gzip -9n <"$source/packaging/debian/man/vornix-host.1" >debian/vornix/usr/share/man/man1/vornix-host.1.gz
  gzip -9n <"$source/packaging/debian/man/vornix-call.1" >debian/vornix/usr/share/man/man1/vornix-call.1.gz
  (cd debian/libvornix-common && find etc -type f | sed 's|^|/|') \
    >debian/libvornix-common/DEBIAN/conffiles
  local doc
  for doc in README.md doc/hosting.md doc/settings.md doc/contract.md doc/installing.md \
             doc/limits.md doc/tools.md; do
    cp "$source/$doc" debian/libvornix-dev/usr/share/doc/libvornix-dev/
  done
  cp "$source/doc/tools.md" debian/vornix/usr/share/doc/vornix/
  # Debian compresses documents above 4 kB.
  find debian/*/usr/share/doc -name '*.md' -size +4k -exec gzip -9n {} +

  # The runtime's source is linked into the library and vornix-call.
  local gsoap_source
  gsoap_source="$(dpkg-parsechangelog -l "$VORNIX_GSOAP_SOURCE_DIR/debian/changelog" -S Source)"
  gsoap_source+=" (= $(dpkg-parsechangelog -l "$VORNIX_GSOAP_SOURCE_DIR/debian/changelog" -S Version))"
  for package in "$runtime" libvornix-common libvornix-dev vornix; do
    local root=debian/$package
    # The dependencies of every ELF file, from the symbols it uses.
    mapfile -t elves < <(find "$root" -type f \( -perm -u+x -o -name '*.so*' \) \
      -exec sh -c 'head -c 4 "$1" | grep -q "ELF" && echo "$1"' _ {} \;)
    if [ ${#elves[@]} -gt 0 ]; then
      # What cmake --install --strip leaves and Debian strips too.
      strip --remove-section=.comment --remove-section=.note "${elves[@]}"
      echo "vornix:Built-Using=$gsoap_source" >"debian/$package.substvars"
      dpkg-shlibdeps -T"debian/$package.substvars" "${elves[@]}"
    fi
    dpkg-gencontrol -p"$package" -P"$root" -T"debian/$package.substvars"
    (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' |
      LC_ALL=C sort -z | xargs -0r md5sum >DEBIAN/md5sums)
    find "$root" -type d -exec chmod 0755 {} +
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
  done
  cd "$source"
  ls "$out"/*_"$VORNIX_VERSION"_*.deb
}

# --- Windows zip ---------------------------------------------------------
make_windows_zip() {
  local build=$source/build-release/windows
  cmake --preset release-windows >/dev/null
  cmake --build --preset release-windows -j "$jobs" >/dev/null
  # shellcheck source=/dev/null
  source "$build/release.env"
  ./scripts/windows-check-dll.sh x86_64-w64-mingw32-objdump "$build/bin/Vornix.dll" >/dev/null

  local name=vornix-$VORNIX_VERSION-windows-x64
  local stage=$source/build-release/windows-zip
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  # One tree, every component; the prefix is the zip's top directory.
  cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
  [ -f "$stage/$name/lib/Vornix.lib" ] || { echo "release: Vornix.lib was not made" >&2; exit 1; }
  rm -f "$out"/*.zip
  find "$stage/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
  ls "$out/$name.zip"
}

case "$what" in
  all) make_debian_packages; make_windows_zip ;;
  debian) make_debian_packages ;;
  windows) make_windows_zip ;;
esac
