#!/usr/bin/env bash
# Builds what the benchmarks need, runs them all in one go and writes
# build-bench/report.md with its plots (startup.png; soak.png after a soak).
#
#   bench/run.sh            the full run (about 30-35 minutes)
#   bench/run.sh --quick    a smoke test with few, short runs (about 5 minutes)
#   bench/run.sh [--quick] --only=probe,concurrency
#                           measures those sections again into the last run's
#                           figures (sizes, paint, offline, live, site, cold,
#                           probe, instructions, concurrency, watchdogs, soak)
#   bench/run.sh --only=soak
#                           the soak, which the full run leaves out: lumora and
#                           the reference side by side for 30 minutes on each
#                           screen (3 with --quick), into soak.png and the report
#
# Needs root (network namespace, bind mounts, port 443 inside the namespace).
# Everything runs in a network namespace of its own with loopback alone;
# nothing is sent anywhere else and nothing outside it changes.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
plain="$repo/build-bench-plain"
pki="$build/pki"
host=live.lumora.test

if [ "${1:-}" = "--inside" ]; then
  # In the namespace: loopback up, with an address that is not 127.0.0.1
  # (GLib resolves with AI_ADDRCONFIG, which ignores it), the stand-in's name
  # in /etc/hosts, and the test CA in the bundle the web view reads. The
  # mounts are private to this namespace and vanish with it.
  shift
  ip link set lo up
  ip addr add 127.0.0.2/8 dev lo
  mount --bind "$pki/hosts" /etc/hosts
  mount --bind "$pki/web-bundle.pem" /etc/ssl/certs/ca-certificates.crt
  exec /usr/bin/python3 "$repo/bench/driver.py" "$build" "$plain" "$@"
fi

args=()
for arg in "$@"; do
  case "$arg" in
    --quick|--only=*) args+=("$arg") ;;
    *) echo "bench/run.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "bench/run.sh: needs root (network namespace, mounts, port 443)" >&2; exit 1; }

bash "$repo/scripts/setup.sh" --bench

started=$(date +%s)

# ---- the test PKI: a CA and the stand-in's certificate, made once ----------
mkdir -p "$pki/empty-capath"
if [ ! -f "$pki/site.pem" ]; then
  openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 -days 3650 \
    -keyout "$pki/ca.key" -out "$pki/ca.pem" -subj "/CN=Lumora bench CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
    -keyout "$pki/site.key" -out "$pki/site.csr" -subj "/CN=$host" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:%s\n' \
    "$host" > "$pki/site.ext"
  openssl x509 -req -in "$pki/site.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 3650 \
    -extfile "$pki/site.ext" -out "$pki/site.pem" 2>/dev/null
fi
# curl's --cacert bundle: exactly the probe's built-in roots (Debian's Mozilla
# set plus the test CA, which the bench build adds through LUMORA_TEST_CA).
cat /usr/share/ca-certificates/mozilla/*.crt "$pki/ca.pem" > "$pki/probe-bundle.pem"
# The web view's bundle: the machine's, plus the test CA.
cat /etc/ssl/certs/ca-certificates.crt "$pki/ca.pem" > "$pki/web-bundle.pem"
printf '127.0.0.1 localhost\n127.0.0.2 %s\n' "$host" > "$pki/hosts"

# ---- builds -------------------------------------------------------------
# build-bench: the product for the stand-in host with the test CA, the
# reference and the bench programs. build-bench-plain: the product exactly as
# shipped (default host, no test CA), for its size.
cmake -S "$repo/bench" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLUMORA_LIVE_HOST="$host" -DLUMORA_TEST_CA="$pki/ca.pem" >/dev/null
cmake --build "$build" -j2
cmake -S "$repo" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$plain" -j2 --target lumora

# ---- the run --------------------------------------------------------------
built=$(date +%s)
unshare --net --mount --propagation private -- "$0" --inside "${args[@]}" 2>&1 | tee -a "$build/driver.log"
/usr/bin/python3 "$repo/bench/report.py" "$build" "$((built - started))"
echo "bench/run.sh: $build/report.md and its plots ($(( ($(date +%s) - started) / 60 )) min in all)"
