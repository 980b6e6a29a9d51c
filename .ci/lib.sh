# Shared by the CI scripts (sourced): package installs, the project's
# version and the wine server.

# install_missing PACKAGE...: installs the packages dpkg does not list as
# installed (an i386 package counts under its architecture's name too).
install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      dpkg-query -W -f='${Status}' "$p:i386" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "== installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# doc_layout FILE NAME: the lines of the block that FILE marks with
# "<!-- layout NAME -->" (a package's file list), as written there.
doc_layout() {
  awk -v marker="<!-- layout $2 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 && NF { print }' "$1"
}

# project_version: the version of project() in CMakeLists.txt (the header's
# macros match it: test_version); stops the script when there is none.
project_version() {
  local version
  version=$(sed -n 's/^project(orbnet VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [[ -n $version ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
  echo "$version"
}

# start_wine_server: makes the wine prefix if there is none (its first
# start takes far longer than any test may: done here, not inside the first
# test), then one wine server for the whole run (the test runner,
# cmake/wine-run.sh, keeps using it) in place of the short-lived one that
# wineboot started (one that wineboot leaves would stop by itself between
# two tests); stopped when the script exits. The default prefix is a
# 64-bit one, which runs 32- and 64-bit programs alike.
start_wine_server() {
  export WINEDEBUG=-all
  echo "== wine prefix"
  wineboot -i >/dev/null 2>&1 || true
  stop_wine_server
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p
  trap stop_wine_server EXIT
}

# stop_wine_server: stops the wine server of the prefix, if one runs.
stop_wine_server() {
  wineserver -k >/dev/null 2>&1 || true
}
