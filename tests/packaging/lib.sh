# Shared by the packaging tests: a scratch folder, a git that cannot see the machine's own
# configuration, and small checks that count failures.
set -euo pipefail

scratch=$(mktemp -d /tmp/olvex-packaging.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0

# git sees only throw-away user and system files. The system attributes file cannot be moved
# by the environment, so a wrapper on PATH answers where it is; everything else goes to git.
isolate_git() {
  local real_git
  real_git=$(command -v git)
  mkdir -p "$scratch/home/.config" "$scratch/etc" "$scratch/bin"
  : >"$scratch/etc/gitconfig"
  cat >"$scratch/bin/git" <<WRAPPER
#!/bin/sh
if [ "\$1" = var ] && [ "\$2" = GIT_ATTR_SYSTEM ]; then echo "$scratch/etc/gitattributes"; exit 0; fi
exec "$real_git" "\$@"
WRAPPER
  chmod +x "$scratch/bin/git"
  export PATH="$scratch/bin:$PATH"
  export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config"
  export GIT_CONFIG_SYSTEM="$scratch/etc/gitconfig" GIT_ATTR_NOSYSTEM=1
  unset GIT_CONFIG_NOSYSTEM GIT_CONFIG_GLOBAL GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG_COUNT GIT_CONFIG_PARAMETERS
  export GIT_AUTHOR_NAME=tester GIT_AUTHOR_EMAIL=tester@example.invalid
  export GIT_COMMITTER_NAME=tester GIT_COMMITTER_EMAIL=tester@example.invalid
  git config --global init.defaultBranch main
}

# run CMD...: runs it, keeping its standard output, standard error and exit status.
run() {
  set +e
  "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  set -e
}
out() { cat "$scratch/out"; }
err() { cat "$scratch/err"; }

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok - $what"
  else
    echo "FAIL - $what"
    echo "  stdout: $(out 2>/dev/null | head -20)"
    echo "  stderr: $(err 2>/dev/null | head -20)"
    failures=$((failures + 1))
  fi
}

contains() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }

finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
