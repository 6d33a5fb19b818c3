# Sourced by the scripts that try the project on a fresh Debian 12: a minimal root
# (debootstrap's minbase, with only git, ca-certificates and sudo added, and an ordinary
# user with sudo) made once and kept, and fresh copies of it to run in.
#
#   fresh_root_base              make the kept tree if it is not there yet
#   fresh_root_copy TREE         a fresh copy at TREE, with /proc, /sys and /dev mounted,
#                                the machine's name servers and network trust anchors
#   fresh_root_undo TREE [keep]  stop what runs inside TREE, unmount it and remove it
#                                (keep: leave the tree, unmounted)
# Needs root (debootstrap, chroot, mount) and the caller's log and die functions.
source "$(dirname "${BASH_SOURCE[0]}")/debian-mirror.sh"
FRESH_CACHE="${SPINDRELLA_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spindrella-fresh}"
FRESH_BASE="$FRESH_CACHE/base"
FRESH_USER=musician

fresh_root_base() {
  [[ -f "$FRESH_BASE/.complete" ]] && return 0
  local mirror
  mirror=$(debian_mirror) || die "no Debian archive address"
  if ! command -v debootstrap >/dev/null; then
    log "installing debootstrap"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap debian-archive-keyring >/dev/null
  fi
  log "making a minbase Debian 12 tree (once)"
  rm -rf "$FRESH_BASE"
  mkdir -p "$FRESH_CACHE"
  debootstrap --variant=minbase --include=git,ca-certificates,sudo \
              --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
              bookworm "$FRESH_BASE" "$mirror" >"$FRESH_CACHE/debootstrap.log" 2>&1 \
    || { tail -20 "$FRESH_CACHE/debootstrap.log" >&2; die "debootstrap failed (log: $FRESH_CACHE/debootstrap.log)"; }
  chroot "$FRESH_BASE" useradd --create-home --shell /bin/bash "$FRESH_USER"
  printf '%s ALL=(ALL) NOPASSWD: ALL\n' "$FRESH_USER" >"$FRESH_BASE/etc/sudoers.d/$FRESH_USER"
  chmod 440 "$FRESH_BASE/etc/sudoers.d/$FRESH_USER"
  touch "$FRESH_BASE/.complete"
}

fresh_root_undo() {
  local tree="$1" keep="${2:-}" proc
  [[ -d "$tree" ]] || return 0
  # Whatever a run left running inside the tree (an X server, a build) goes first.
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/root" 2>/dev/null)" == "$tree" ]] && kill -9 "${proc#/proc/}" 2>/dev/null || true
  done
  { grep -o " $tree/[^ ]*" /proc/mounts || true; } | sort -r | while read -r m; do umount -l "$m" || true; done
  [[ -n "$keep" ]] || rm -rf "$tree"
}

fresh_root_copy() {
  local tree="$1" m
  fresh_root_base
  fresh_root_undo "$tree"
  log "copying the minbase tree"
  cp -a "$FRESH_BASE" "$tree"
  for m in proc sys dev dev/pts dev/shm; do
    mkdir -p "$tree/$m"
    case "$m" in
      proc) mount -t proc proc "$tree/proc" ;;
      dev/shm) mount -t tmpfs -o mode=1777 tmpfs "$tree/dev/shm" ;;
      *) mount --rbind "/$m" "$tree/$m"; mount --make-rslave "$tree/$m" ;;
    esac
  done
  cp /etc/resolv.conf "$tree/etc/resolv.conf"
  # The network's own trust anchors: where this machine's connections pass through a proxy
  # that it trusts, a fresh machine on the same network trusts it too.
  local network_cas=(/usr/local/share/ca-certificates/*.crt)
  if [[ -e "${network_cas[0]}" ]]; then
    cp "${network_cas[@]}" "$tree/usr/local/share/ca-certificates/"
    chroot "$tree" update-ca-certificates >/dev/null 2>&1
  fi
}
