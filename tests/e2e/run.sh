#!/usr/bin/env bash
# The real program end to end: lumora built for a test host, in a real window
# on the caller's X display, against a stand-in live site with a throwaway CA,
# both inside a network namespace of this run's own that has loopback alone.
#   scripts/with-display.sh tests/e2e/run.sh      (from the repository root, as root)
#
# Nothing outside the namespace changes: the hosts file, resolver file and CA
# bundle that the program sees are bound over the machine's only inside the
# program's private mount namespace. The namespace, the servers and the
# program are all gone when this script ends, however it ends.
# Screenshots of each scenario stay in build-e2e/screenshots/ (E2E_EVERY_FRAME=1
# keeps every frame polled as well), the request log and the program's output
# in build-e2e/e2e-logs/.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
host=live.lumora.test
build=${E2E_BUILD:-$repo/build-e2e}  # E2E_BUILD: another build folder, e.g. one's own
scenarios=11

give_up() {
  echo "e2e: $*" >&2
  echo "0 passed, $scenarios failed"
  exit 1
}

[ "$(id -u)" = 0 ] || give_up "needs root (network namespaces and bind mounts)"
[ -n "${DISPLAY:-}" ] || give_up "no DISPLAY: run under scripts/with-display.sh"
for tool in ip ss openssl cmake import xdotool xwininfo; do
  command -v "$tool" >/dev/null || give_up "$tool is missing (scripts/setup.sh installs it)"
done

netns=lumora-e2e-$$-$RANDOM
work=$(mktemp -d /tmp/lumora-e2e.XXXXXX)
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "${builder:-}" ]; then kill -TERM -- "-$builder" 2>/dev/null || true; wait "$builder" 2>/dev/null || true; fi
  if [ -n "${harness:-}" ] && kill -0 "$harness" 2>/dev/null; then
    # It stops the program and the site itself, within bounded waits.
    kill -TERM "$harness" 2>/dev/null || true
    wait "$harness" 2>/dev/null || true
  fi
  if ip netns list | grep -qw "$netns"; then
    # Only this run's processes live in this run's namespace.
    pids=$(ip netns pids "$netns" || true)
    if [ -n "$pids" ]; then kill -KILL $pids 2>/dev/null || true; fi
    ip netns del "$netns" || true
  fi
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; } || true
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A throwaway CA and a certificate for the test host; the keys live and die in
# $work. The CA joins the probe's built-in roots in this build only, and the
# web view's bundle only inside the namespace.
(
  cd "$work"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Lumora e2e throwaway CA" -keyout ca.key -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=$host" -keyout site.key -out site.csr
  printf 'subjectAltName=DNS:%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$host" >site.ext
  openssl x509 -req -in site.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile site.ext -out site.pem
  cat /etc/ssl/certs/ca-certificates.crt ca.pem >bundle.pem
  printf '127.0.0.1 localhost\n127.0.0.2 %s\n' "$host" >hosts
  # No name server: inside the namespace nothing but these names resolves.
  printf 'options attempts:1 timeout:1\n' >resolv.conf
) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; give_up "could not make the test certificates"; }

echo "e2e: building lumora for $host in $build/"
# In a process group of its own and in the background, so that an
# interruption stops the whole build at once.
setsid sh -c 'cmake -S "$1" -B "$2" -DLUMORA_LIVE_HOST="$3" -DLUMORA_TEST_CA="$4" -DLUMORA_BUILD_TESTS=OFF &&
              cmake --build "$2" -j2 --target lumora' sh "$repo" "$build" "$host" "$work/ca.pem" \
  >"$work/build.log" 2>&1 &
builder=$!
if ! wait "$builder"; then
  builder=""
  tail -40 "$work/build.log" >&2
  give_up "the build failed"
fi
builder=""

ip netns add "$netns"
ip netns exec "$netns" ip link set lo up
# GLib resolves with AI_ADDRCONFIG, which does not count 127.0.0.1: without a
# second loopback address the web view could not resolve the host at all.
ip netns exec "$netns" ip addr add 127.0.0.2/8 dev lo
if [ "$(ip netns exec "$netns" ls /sys/class/net)" != lo ]; then give_up "the namespace has more than loopback"; fi

machine_files=(/etc/hosts /etc/resolv.conf /etc/ssl/certs/ca-certificates.crt)
files_before=$(sha256sum "${machine_files[@]}")
# The suite's own binds, were any to show out here: a mount over one of those
# files, or of anything from $work. Other mounts of the machine may come and
# go meanwhile (other work, other runs' namespaces); they are not this run's.
suite_binds() {
  awk -v work="${work#/tmp/}" '$5 == "/etc/hosts" || $5 == "/etc/resolv.conf" ||
    $5 == "/etc/ssl/certs/ca-certificates.crt" || index($4, work)' /proc/self/mountinfo
}
binds_before=$(suite_binds)
status=0
# In the background, so that an interruption reaches cleanup() at once rather
# than after the harness has finished.
/usr/bin/python3 tests/e2e/e2e.py --netns "$netns" --lumora "$build/desktop/lumora" --work "$work" \
  --shots "$build/screenshots" &
harness=$!
wait "$harness" || status=$?
# A killed web process and a load that the web view cannot make, on the same
# site and namespace.
/usr/bin/python3 tests/e2e/e2e_recovery.py --netns "$netns" --lumora "$build/desktop/lumora" --work "$work" \
  --shots "$build/screenshots/recovery" &
harness=$!
wait "$harness" || status=$?
# The desktop's network monitor: the network coming, going and flapping.
/usr/bin/python3 tests/e2e/e2e_network.py --netns "$netns" --lumora "$build/desktop/lumora" --work "$work" \
  --shots "$build/screenshots/network" &
harness=$!
wait "$harness" || status=$?
# The binds were made inside the program's own mount namespace; none may show here.
if [ "$(suite_binds)" != "$binds_before" ]; then
  echo "e2e: a bind of the run's shows outside its namespace: $(suite_binds)" >&2
  status=1
fi
if [ "$(sha256sum "${machine_files[@]}")" != "$files_before" ]; then
  echo "e2e: the machine's hosts, resolver or CA files changed during the run" >&2
  status=1
fi
echo "e2e: screenshots in $build/screenshots/"
exit "$status"
