#!/usr/bin/env bash
# A throw-away PostgreSQL 15 cluster for the tests: its own folder, a Unix socket in that folder, no
# TCP port, every local login trusted. The server refuses to run as root, so a root caller runs it as
# the unprivileged `postgres` user of the Debian package.
#   tools/pg-test-cluster.sh start [DIR]   make and start a cluster in DIR (a new temporary folder
#                                          when none is given); prints the connection URI
#   tools/pg-test-cluster.sh env DIR       prints ORVELAN_TEST_SERVER=<URI> of a running cluster
#   tools/pg-test-cluster.sh stop DIR      stops the cluster and removes DIR
#   tools/pg-test-cluster.sh halt DIR      stops the server only (a test of the server gone)
#   tools/pg-test-cluster.sh resume DIR    starts a halted server again
# With PG_TEST_PASSWORD_FILE naming a file holding a password, the cluster instead asks every login
# for its password (scram-sha-256), the superuser's being that one; the URI still holds none.
set -euo pipefail
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
mode=${1:-}
dir=${2:-}

owner=$(id -un)
as_owner() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    as_owner() { runuser -u postgres -- "$@"; }
fi

uri_of() { cat "$1/uri"; }

# A socket folder of its own: no port of the machine taken, nothing reachable from outside.
run_server() {
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=200" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
}

case "$mode" in
start)
    [ -x "$bin/initdb" ] || { echo "PostgreSQL 15 is not installed ($bin/initdb missing)" >&2; exit 1; }
    [ -n "$dir" ] || dir=$(mktemp -d "${TMPDIR:-/tmp}/orvelan-pg.XXXXXX")
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
    chmod 700 "$dir"
    auth=(-A trust)
    if [ -n "${PG_TEST_PASSWORD_FILE:-}" ]; then
        # The server's user reads the password from a copy of its own, gone once initdb ran.
        install -m 600 -o "$owner" "$PG_TEST_PASSWORD_FILE" "$dir/pwfile"
        auth=(-A scram-sha-256 --pwfile="$dir/pwfile")
    fi
    as_owner "$bin/initdb" -D "$dir/data" "${auth[@]}" -U "$owner" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
        { rm -f "$dir/pwfile"; cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    run_server
    echo "postgresql:///postgres?host=$dir&user=$owner" >"$dir/uri"
    uri_of "$dir"
    ;;
env)
    [ -n "$dir" ] || { echo "usage: $0 env DIR" >&2; exit 2; }
    echo "ORVELAN_TEST_SERVER=$(uri_of "$dir")"
    ;;
halt)
    [ -n "$dir" ] || { echo "usage: $0 halt DIR" >&2; exit 2; }
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
resume)
    [ -n "$dir" ] || { echo "usage: $0 resume DIR" >&2; exit 2; }
    run_server
    ;;
stop)
    [ -n "$dir" ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start [DIR] | env DIR | halt DIR | resume DIR | stop DIR" >&2
    exit 2
    ;;
esac
