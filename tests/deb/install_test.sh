#!/usr/bin/env bash
# The packages as a player and an operator get them, in a throwaway Debian root that mmdebstrap
# makes from the machine's own Debian package sources (and throws away at the end):
#  1. `apt-get install ./quillory_….deb ./quillory-data_….deb ./quillory-highscore_….deb
#     ./quillory-web_….deb` installs the four with what they depend on and recommend;
#  2. the installed game, started by name as a player (not root) on an Xvfb display, reaches its
#     title screen from its installed assets, with its Java host running, and quits cleanly;
#  3. the installed service, run by its unit's own command line (ExecStart with the options of its
#     EnvironmentFile, as a user of no name writing only its StateDirectory, as systemd's dynamic
#     user would), answers a submit with rank 1 and keeps it in its state folder; then the root is
#     booted with its own systemd (systemd-nspawn, a network of its own) and the unit the install
#     enabled runs the service in its sandbox: a dynamic user, no capabilities, no new
#     privileges, a system call filter, and a submit answered and kept in its state folder;
#  4. `apt-get purge --autoremove` of the four (and of what apt keeps for its recommendations)
#     leaves no file or folder that was not there before the install, and no package of ours.
# Needs root (mmdebstrap builds the root with chroot and mounts, systemd-nspawn boots it; run
# through sudo otherwise).
#   tests/deb/install_test.sh [DEB_FOLDER [OUTPUT_FOLDER]]    (default: build-deb, build-deb/check)

# lib.sh reads log and deadline_ms; dpkg-query formats are single-quoted on purpose; the unit's
# EnvironmentFile is read as the shell reads it.
# shellcheck disable=SC2034,SC2016,SC1090
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/lib.sh
. "$here/../e2e/lib.sh"

# The second half runs inside mmdebstrap, as its customize hook, with the root made and mounted.
if [ "${1:-}" = "--inside" ]; then
  r=$2
  out=$3
  debs=$4
  # apt in the root as a user has it: mmdebstrap's own settings (no recommended packages) are set
  # aside for the test, and put back for mmdebstrap's own clean-up.
  unset APT_CONFIG
  aside="$r/etc/apt/apt.conf.d/00mmdebstrap"
  [ -f "$aside" ] && mv "$aside" "$r/tmp/00mmdebstrap.aside"
  restore_apt() { [ -f "$r/tmp/00mmdebstrap.aside" ] && mv "$r/tmp/00mmdebstrap.aside" "$aside"; true; }
  log="$out/game.log"
  deadline_ms=$INSTALL_TEST_DEADLINE_MS
  app_pid=""
  service_pid=""
  trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; restore_apt' EXIT
  step_started=$(now_ms)
  step() { echo "== $1 ($((($(now_ms) - step_started) / 1000)) s since the last step)"; step_started=$(now_ms); }
  # Every path of the root but the kernel's, the scratch folders and apt's and dpkg's own records.
  snapshot() {
    chroot "$r" find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
      -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print | sort
  }

  # The root booted with its own systemd in a network of its own (so the service's port is its
  # own), until the check unit below powers it off. nspawn is given the root through a bind mount
  # of its own, without the mounts mmdebstrap made in it for the hooks (the machine's /proc).
  boot() {
    local view rc=0
    view=$(mktemp -d)
    mount --bind "$r" "$view"
    timeout 120 systemd-nspawn --quiet --register=no --keep-unit --private-network -D "$view" --boot >"$out/boot.log" 2>&1 || rc=$?
    umount "$view" && rmdir "$view"
    [ "$rc" -eq 0 ] || fail "the root did not boot and power off: $(tail -20 "$out/boot.log")"
  }
  check_unit=/etc/systemd/system/install-check.service
  cp "$here/install-check.service" "$r$check_unit"
  mkdir -p "$r/etc/systemd/system/multi-user.target.wants"
  ln -s "$check_unit" "$r/etc/systemd/system/multi-user.target.wants/install-check.service"
  # A first boot makes what any first boot makes (the machine's identity, systemd's state), so
  # that what the second one adds is the service's.
  boot

  # 1. The install, as a user would type it.
  snapshot >"$out/before.txt"
  installed() { chroot "$r" dpkg-query -W -f='${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort; }
  installed >"$out/packages-before.txt"
  cp "$debs"/*.deb "$r/tmp/"
  names=()
  for f in "$debs"/*.deb; do names+=("./$(basename "$f")"); done
  chroot "$r" apt-get update -qq
  chroot "$r" sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ${names[*]}" >"$out/install.log" 2>&1 ||
    { tail -30 "$out/install.log"; fail "apt-get install failed"; }
  for p in quillory quillory-data quillory-highscore quillory-web; do
    chroot "$r" dpkg-query -W -f='${Status}\n' "$p" | grep -q "install ok installed" || fail "$p is not installed"
  done
  chroot "$r" dpkg-query -W -f='${Status}\n' default-jre-headless 2>/dev/null | grep -q "install ok installed" ||
    fail "the recommended Java runtime was not installed"
  step "installed: ${names[*]}"

  # 2. The game, by name, on the display the outer half started.
  mkdir -p "$r/tmp/player"
  chown 65534:65534 "$r/tmp/player"
  chroot "$r" setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=/tmp/player PATH=/usr/local/bin:/usr/bin:/bin:/usr/games DISPLAY="$DISPLAY" \
    SDL_AUDIODRIVER=dummy QUILLORY_STARTUP_TRACE=/tmp/player/trace quillory >"$log" 2>&1 &
  app_pid=$!
  trace="$r/tmp/player/trace"
  wait_until 30 grep -qs '^scene:SceneMenu ' "$trace" || fail "no title screen (trace: $(tr '\n' ' ' <"$trace" 2>/dev/null))"
  wait_until 20 grep -qs '^host ' "$trace" || fail "the Java host did not start"
  ! grep -q "no Java runtime\|host class was not found" "$log" || fail "the game found no Java host: $(cat "$log")"
  [ -s "$r/tmp/player/.local/share/quillory/settings.db" ] || fail "the game keeps no settings in the player's data folder"
  sleep 1
  import -window root "$out/title.png" || fail "no screenshot"
  [ "$(colours title)" -gt 1000 ] || fail "the screen is blank ($(colours title) colours)"
  quit_app
  step "the game showed its title screen (screenshot: $out/title.png) and quit"

  # 3. The service by its unit's command line, on a free port in place of the configured one.
  unit="$r/lib/systemd/system/quillory-highscore.service"
  [ -f "$unit" ] || fail "no unit at ${unit#"$r"}"
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  env_file=$(sed -n 's/^EnvironmentFile=-\{0,1\}//p' "$unit")
  state=$(sed -n 's/^StateDirectory=//p' "$unit")
  [ -n "$exec_start" ] && [ -n "$env_file" ] && [ -n "$state" ] || fail "the unit lacks ExecStart, EnvironmentFile or StateDirectory"
  opts=$(set -a && . "$r$env_file" && echo "$HIGHSCORE_OPTS")
  command=${exec_start//\$HIGHSCORE_OPTS/$opts --port 0}
  [ "$command" != "$exec_start" ] || fail "ExecStart does not take \$HIGHSCORE_OPTS"
  mkdir -m 0700 "$r/var/lib/$state"
  chown 61234:61234 "$r/var/lib/$state"
  # shellcheck disable=SC2086 # the command line splits into words, as systemd splits it
  chroot "$r" setpriv --reuid=61234 --regid=61234 --clear-groups env -i PATH=/usr/bin:/bin $command >"$out/service.log" 2>&1 &
  service_pid=$!
  wait_until 20 grep -q 'listening on http://127.0.0.1:[0-9]' "$out/service.log" || fail "the service did not start: $(cat "$out/service.log")"
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$out/service.log" | head -1)
  python3 - "$port" <<'EOF' || fail "the submit was not answered with rank 1"
import json, sys, urllib.request
body = b"Di=deb-check&Gi=4417209935261803&Gv=16&Gr=1&Dt=0&S=1200&P="
with urllib.request.urlopen("http://127.0.0.1:%s/hscore4" % sys.argv[1], body, timeout=10) as reply:
    answer = json.load(reply)
    print("service: %d %s" % (reply.status, answer))
    sys.exit(0 if reply.status == 200 and answer.get("R") == 1 else 1)
EOF
  kill -TERM "$service_pid"
  rc=0
  wait "$service_pid" || rc=$?
  service_pid=""
  [ "$rc" -eq 0 ] || fail "the service ended with status $rc on SIGTERM"
  [ -n "$(find "$r/var/lib/$state" -type f -size +0)" ] || fail "the service kept nothing in /var/lib/$state"
  step "the service took a submit on port $port and kept it in /var/lib/$state"

  # The same under systemd itself: the unit, enabled by the install, runs the service in its
  # sandbox as a dynamic user, which answers a submit and keeps it in the state folder.
  cp "$here/install_check.py" "$r/root/install-check.py"
  boot
  checked=$(cat "$r/root/install-check.out" 2>/dev/null || true)
  rm -f "$r/root/install-check.py" "$r/root/install-check.out"
  echo "under systemd: $checked"
  python3 "$here/install_check.py" --judge "$checked" || fail "the service did not run as it should under systemd"
  [ -n "$(find "$r/var/lib/private/$state" -type f -size +0 2>/dev/null)" ] || fail "the unit kept nothing in /var/lib/private/$state"
  step "under systemd the unit ran the service sandboxed, and it took a submit"

  # 4. Purged with what came with them, nothing is left.
  chroot "$r" dpkg -L quillory quillory-data quillory-highscore quillory-web | sort -u >"$out/ours.txt"
  chroot "$r" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove \
    quillory quillory-data quillory-highscore quillory-web >"$out/purge.log" 2>&1 ||
    { tail -30 "$out/purge.log"; fail "apt-get purge failed"; }
  # apt keeps what an installed package recommends (apt itself recommends ca-certificates, which
  # libcurl brought in): purge whatever the install added and the autoremove kept.
  kept=$(installed | comm -13 "$out/packages-before.txt" -)
  if [ -n "$kept" ]; then
    # shellcheck disable=SC2086 # one package a word
    chroot "$r" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $kept >>"$out/purge.log" 2>&1 ||
      { tail -30 "$out/purge.log"; fail "apt-get purge of $kept failed"; }
  fi
  snapshot >"$out/after.txt"
  # What Debian's own packages leave by design: the backups the shadow tools write when a
  # package adds its system user (dbus's), which stays; /etc/hosts, which netbase makes when it is
  # missing and leaves; the folder systemd-logind makes at a boot once dbus is there (it came with
  # xdg-utils). Anything else new fails, and so does anything of ours.
  left=$(comm -13 "$out/before.txt" "$out/after.txt" |
    grep -vxE '/etc/(passwd|group|shadow|gshadow)-|/etc/hosts|/var/lib/systemd/linger' || true)
  [ -z "$left" ] || fail "left behind after the purge:
$left"
  ! grep -ixF -f "$out/ours.txt" "$out/after.txt" | grep -vxF -f "$out/before.txt" || fail "files of ours are left (above)"
  ! grep -i quillory "$out/after.txt" || fail "paths named after the game are left (above)"
  ! chroot "$r" dpkg-query -W -f='${Package} ${Status}\n' 'quillory*' 2>/dev/null | grep -v "not-installed" ||
    fail "dpkg still knows the packages above"
  step "purged: nothing left"
  exit 0
fi

# The first half: the packages, a display and the root.
root=$(cd "$here/../.." && pwd)
debs=$(cd "${1:-$root/build-deb}" && pwd)
out=$(mkdir -p "${2:-$debs/check}" && cd "${2:-$debs/check}" && pwd)
if [ "$(id -u)" -ne 0 ]; then exec sudo "$0" "$debs" "$out"; fi
started=$(now_ms)
deadline_ms=$((started + 600 * 1000))
log="$out/game.log"

# The newest build of each package, in a folder of their own (the debug symbols stay out).
pick="$out/debs"
rm -rf "$pick"
mkdir -p "$pick"
for p in quillory quillory-data quillory-highscore quillory-web; do
  f=$(find "$debs" -maxdepth 1 -name "${p}_*.deb" | sort -V | tail -1)
  [ -n "$f" ] || fail "no ${p}_*.deb in $debs (make deb builds them)"
  cp "$f" "$pick/"
done

for tool in mmdebstrap systemd-nspawn Xvfb import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh --deb installs it)"
done

# The machine's own Debian package sources, for the root's apt as well.
sources=()
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && grep -q 'debian' "$f" && sources+=("$f")
done
while IFS= read -r line; do sources+=("$line"); done < <(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -E '^deb[[:space:]].*debian' || true)
[ ${#sources[@]} -gt 0 ] || fail "no Debian package sources found under /etc/apt"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")

xvfb=""
work=$(mktemp -d)
# The root goes with the test; never across a mount that a failed mmdebstrap might have left.
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  if grep -q " $work/" /proc/mounts; then
    echo "warning: $work still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
start_display || fail "no Xvfb display"
export INSTALL_TEST_DEADLINE_MS=$deadline_ms DISPLAY

echo "== a $suite root, from ${sources[*]}"
# The display is reached through its abstract socket: the root shares the machine's network.
mmdebstrap --quiet --variant=apt --mode=root --include=systemd,systemd-sysv \
  --customize-hook="\"$here/install_test.sh\" --inside \"\$1\" \"$out\" \"$pick\"" \
  "$suite" "$work/root" "${sources[@]}" || fail "the install test failed (logs in $out)"
echo "deb install test: passed in $((($(now_ms) - started) / 1000)) s"
