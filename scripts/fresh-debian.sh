#!/usr/bin/env bash
# The README's two commands as a new user runs them on a fresh Debian 12: a minimal root
# (debootstrap's minbase, with only git, ca-certificates and sudo added), the project
# cloned into it from this clone's committed main, the commands run there exactly as
# the README writes them, by an ordinary user with sudo. Fails on the first that fails.
# Not part of CI: it builds everything from nothing (about half an hour here).
#
#   sudo bash scripts/fresh-debian.sh [--keep]
#
# The minbase tree is made once and kept in ~/.cache/spindrella-fresh/base; each run
# starts from a fresh copy of it in ~/.cache/spindrella-fresh/root, which --keep leaves
# in place (mounts undone) for a look, or for installing a package into it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
keep="" # or "keep": the tree stays after the run

log() { printf '[fresh-debian] %s\n' "$*" >&2; }
die() { printf '[fresh-debian] error: %s\n' "$*" >&2; exit 1; }

for arg in "$@"; do
  case "$arg" in
    --keep) keep=keep ;;
    *) die "unknown option $arg (option: --keep)" ;;
  esac
done
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap and chroot): run it with sudo"

source "$ROOT/scripts/fresh-root.sh"
TREE="$FRESH_CACHE/root"
trap 'fresh_root_undo "$TREE" "$keep"' EXIT
fresh_root_copy "$TREE"

# The project as committed: what a user clones.
home="$TREE/home/$FRESH_USER"
git clone --quiet --no-local "$ROOT" "$home/spindrella"
chroot "$TREE" chown -R "$FRESH_USER:$FRESH_USER" "/home/$FRESH_USER/spindrella"

# ---------------------------------------------------------------- the README's commands
readme_command() { # which: the first or second command line in the README's first sh block
  awk '/^```sh$/ { on = 1; next } on && /^```$/ { exit } on { print }' "$ROOT/README.md" | sed -n "$1p" | sed 's/[[:space:]]*#.*$//'
}
run_as_user() { # command
  chroot "$TREE" /usr/bin/env -i HOME="/home/$FRESH_USER" USER="$FRESH_USER" LOGNAME="$FRESH_USER" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS"} \
    /usr/bin/sudo -u "$FRESH_USER" -H --preserve-env=LANG,NODE_EXTRA_CA_CERTS /bin/bash -c "cd ~/spindrella && $1"
}

status=0
for which in 1 2; do
  command=$(readme_command "$which")
  [[ -n "$command" ]] || die "no command $which in the README's first sh block"
  log "running: $command"
  started=$(date +%s)
  if run_as_user "$command" >"$FRESH_CACHE/command-$which.log" 2>&1; then
    log "passed in $(( $(date +%s) - started )) s: $command (log: $FRESH_CACHE/command-$which.log)"
  else
    tail -40 "$FRESH_CACHE/command-$which.log" >&2
    log "FAILED after $(( $(date +%s) - started )) s: $command (log: $FRESH_CACHE/command-$which.log)"
    status=1
    break
  fi
done
exit $status
