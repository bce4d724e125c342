# Shared by the project's scripts: echoing each step, and installing what is
# missing from Debian's packages.

step() { printf '\n==> %s\n' "$*"; }

# need PACKAGE...: installs the packages that are not installed yet, quietly.
need() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  step "installing$missing"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq >/dev/null
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# The native build and its dependencies.
native_packages="cmake make g++ libsqlite3-dev libgtest-dev libgmock-dev"

jobs=$(nproc 2>/dev/null || echo 2)
