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
CACHE="${SPINDRELLA_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spindrella-fresh}"
BASE="$CACHE/base"
TREE="$CACHE/root"
USER_NAME=musician
keep=0

log() { printf '[fresh-debian] %s\n' "$*" >&2; }
die() { printf '[fresh-debian] error: %s\n' "$*" >&2; exit 1; }

for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    *) die "unknown option $arg (option: --keep)" ;;
  esac
done
[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap and chroot): run it with sudo"

source "$ROOT/scripts/debian-mirror.sh"
mirror=$(debian_mirror) || die "no Debian archive address"

if ! command -v debootstrap >/dev/null; then
  log "installing debootstrap"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap debian-archive-keyring >/dev/null
fi

# ---------------------------------------------------------------- the minbase tree, once
if [[ ! -f "$BASE/.complete" ]]; then
  log "making a minbase Debian 12 tree (once)"
  rm -rf "$BASE"
  mkdir -p "$CACHE"
  debootstrap --variant=minbase --include=git,ca-certificates,sudo \
              --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
              bookworm "$BASE" "$mirror" >"$CACHE/debootstrap.log" 2>&1 \
    || { tail -20 "$CACHE/debootstrap.log" >&2; die "debootstrap failed (log: $CACHE/debootstrap.log)"; }
  chroot "$BASE" useradd --create-home --shell /bin/bash "$USER_NAME"
  printf '%s ALL=(ALL) NOPASSWD: ALL\n' "$USER_NAME" >"$BASE/etc/sudoers.d/$USER_NAME"
  chmod 440 "$BASE/etc/sudoers.d/$USER_NAME"
  touch "$BASE/.complete"
fi

# ---------------------------------------------------------------- a fresh copy for this run
mounted=()
undo_mounts() {
  # Whatever the run left running inside the tree (an X server, a build) goes first.
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/root" 2>/dev/null)" == "$TREE" ]] && kill -9 "${proc#/proc/}" 2>/dev/null || true
  done
  for (( i = ${#mounted[@]} - 1; i >= 0; --i )); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  mounted=()
  if (( ! keep )); then rm -rf "$TREE"; fi
}
trap undo_mounts EXIT

undo_mounts_left_by_an_earlier_run() {
  { grep -o " $TREE[^ ]*" /proc/mounts || true; } | sort -r | while read -r m; do umount -l "$m" || true; done
}
undo_mounts_left_by_an_earlier_run
rm -rf "$TREE"
log "copying the minbase tree"
cp -a "$BASE" "$TREE"
for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$TREE/$m"
  case "$m" in
    proc) mount -t proc proc "$TREE/proc" ;;
    dev/shm) mount -t tmpfs -o mode=1777 tmpfs "$TREE/dev/shm" ;;
    *) mount --rbind "/$m" "$TREE/$m"; mount --make-rslave "$TREE/$m" ;;
  esac
  mounted+=("$TREE/$m")
done
cp /etc/resolv.conf "$TREE/etc/resolv.conf"
# The network's own trust anchors: where this machine's connections pass through a proxy
# that it trusts, a fresh machine on the same network trusts it too.
network_cas=(/usr/local/share/ca-certificates/*.crt)
if [[ -e "${network_cas[0]}" ]]; then
  cp "${network_cas[@]}" "$TREE/usr/local/share/ca-certificates/"
  chroot "$TREE" update-ca-certificates >/dev/null 2>&1
fi

# The project as committed: what a user clones.
home="$TREE/home/$USER_NAME"
git clone --quiet --no-local "$ROOT" "$home/spindrella"
chroot "$TREE" chown -R "$USER_NAME:$USER_NAME" "/home/$USER_NAME/spindrella"

# ---------------------------------------------------------------- the README's commands
readme_command() { # which: the first or second command line in the README's first sh block
  awk '/^```sh$/ { on = 1; next } on && /^```$/ { exit } on { print }' "$ROOT/README.md" | sed -n "$1p" | sed 's/[[:space:]]*#.*$//'
}
run_as_user() { # command
  chroot "$TREE" /usr/bin/env -i HOME="/home/$USER_NAME" USER="$USER_NAME" LOGNAME="$USER_NAME" \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS"} \
    /usr/bin/sudo -u "$USER_NAME" -H --preserve-env=LANG,NODE_EXTRA_CA_CERTS /bin/bash -c "cd ~/spindrella && $1"
}

status=0
for which in 1 2; do
  command=$(readme_command "$which")
  [[ -n "$command" ]] || die "no command $which in the README's first sh block"
  log "running: $command"
  started=$(date +%s)
  if run_as_user "$command" >"$CACHE/command-$which.log" 2>&1; then
    log "passed in $(( $(date +%s) - started )) s: $command (log: $CACHE/command-$which.log)"
  else
    tail -40 "$CACHE/command-$which.log" >&2
    log "FAILED after $(( $(date +%s) - started )) s: $command (log: $CACHE/command-$which.log)"
    status=1
    break
  fi
done
exit $status
