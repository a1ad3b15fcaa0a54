#!/usr/bin/env bash
# Throw-away database servers for the tests of the ODBC record source.
#
#   scripts/dbservers.sh start STATE_DIR   start PostgreSQL and MariaDB
#   scripts/dbservers.sh stop STATE_DIR    stop both and remove everything
#
# The servers keep their data in a fresh folder under /tmp and listen on free
# ports of 127.0.0.1 only. STATE_DIR receives odbcinst.ini and odbc.ini, so a
# program run with ODBCSYSINI=STATE_DIR and ODBCINI=STATE_DIR/odbc.ini finds
# the data sources
#   tallygate_pg      PostgreSQL, database tallytest
#   tallygate_maria   MariaDB, database tallytest
# (user tallytest, password in the data source) and the drivers
# "Tallygate PostgreSQL", "Tallygate MariaDB" and "Tallygate SQLite".
# Both servers refuse to run as root; when started by root they run as the
# users their Debian packages created (postgres, mysql).
set -euo pipefail

usage() { echo "usage: scripts/dbservers.sh start|stop STATE_DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
action=$1
state=$2

pg_bin=/usr/lib/postgresql/15/bin
odbc_lib=/usr/lib/x86_64-linux-gnu/odbc
[[ -d $odbc_lib ]] || odbc_lib=$(dirname "$(find /usr/lib -name psqlodbcw.so -print -quit)")

as_user() {
  local user=$1
  shift
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_until() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "dbservers: $what did not start" >&2
  return 1
}

end_process() {
  local pid=$1 signal=$2
  kill -"$signal" "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  [[ -f $state/scratch ]] || { rm -rf "$state"; return 0; }
  local scratch
  scratch=$(<"$state/scratch")
  # Immediate shutdown for PostgreSQL (SIGQUIT), a normal one for MariaDB:
  # the data is thrown away either way.
  [[ -f $scratch/pg/postmaster.pid ]] && end_process "$(head -1 "$scratch/pg/postmaster.pid")" QUIT
  # The server's own pid file once it runs; before that, the process started.
  [[ -f $scratch/maria/pid ]] && end_process "$(<"$scratch/maria/pid")" TERM
  [[ -f $scratch/maria.pid ]] && end_process "$(<"$scratch/maria.pid")" TERM
  rm -rf "$scratch" "$state"
}

start() {
  # What a run killed before its end left behind goes first.
  stop
  mkdir -p "$state"
  local scratch pg_user maria_user password pg_port maria_port
  scratch=$(mktemp -d /tmp/tallygate-db.XXXXXX)
  echo "$scratch" >"$state/scratch"
  chmod 755 "$scratch"
  pg_user=$(id -un) maria_user=$(id -un)
  if [[ $(id -u) -eq 0 ]]; then pg_user=postgres maria_user=mysql; fi
  password=$(python3 -c 'import secrets; print(secrets.token_hex(12))')

  # PostgreSQL: a cluster of its own, password logins over TCP only.
  pg_port=$(free_port)
  mkdir "$scratch/pg" "$scratch/pgrun"
  chown "$pg_user" "$scratch/pg" "$scratch/pgrun"
  printf '%s\n' "$password" >"$scratch/pgpass"
  chown "$pg_user" "$scratch/pgpass"
  as_user "$pg_user" "$pg_bin/initdb" -D "$scratch/pg" -U tallytest -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 --pwfile="$scratch/pgpass" >"$scratch/pg-init.log" 2>&1
  as_user "$pg_user" "$pg_bin/pg_ctl" -D "$scratch/pg" -l "$scratch/pgrun/log" -w start \
    -o "-p $pg_port -k $scratch/pgrun -c listen_addresses=127.0.0.1 -c fsync=off -c shared_buffers=16MB" >/dev/null
  as_user "$pg_user" "$pg_bin/createdb" -h "$scratch/pgrun" -p "$pg_port" -U tallytest tallytest

  # MariaDB: root over the socket without a password, the test user over TCP;
  # recursive queries as long as the tests' row generators need.
  maria_port=$(free_port)
  mkdir "$scratch/maria"
  chown "$maria_user" "$scratch/maria"
  as_user "$maria_user" mariadb-install-db --no-defaults --datadir="$scratch/maria" \
    --auth-root-authentication-method=normal --skip-test-db >"$scratch/maria-init.log" 2>&1
  as_user "$maria_user" mariadbd --no-defaults --datadir="$scratch/maria" --socket="$scratch/maria/sock" \
    --port="$maria_port" --bind-address=127.0.0.1 --pid-file="$scratch/maria/pid" \
    --innodb-buffer-pool-size=16M --skip-log-bin --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_bin --max-recursive-iterations=10000000 >"$scratch/maria.log" 2>&1 &
  echo $! >"$scratch/maria.pid"
  wait_until MariaDB mariadb --no-defaults -uroot --socket="$scratch/maria/sock" -e 'SELECT 1'
  mariadb --no-defaults -uroot --socket="$scratch/maria/sock" <<SQL
CREATE DATABASE tallytest CHARACTER SET utf8mb4;
CREATE USER 'tallytest'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON tallytest.* TO 'tallytest'@'127.0.0.1';
SQL

  cat >"$state/odbcinst.ini" <<INI
[Tallygate PostgreSQL]
Driver=$odbc_lib/psqlodbcw.so

[Tallygate MariaDB]
Driver=$odbc_lib/libmaodbc.so

[Tallygate SQLite]
Driver=$odbc_lib/libsqlite3odbc.so
INI
  # PostgreSQL's driver reads rows from the server as they are fetched
  # instead of holding the whole result (declare/fetch).
  cat >"$state/odbc.ini" <<INI
[tallygate_pg]
Driver=Tallygate PostgreSQL
Servername=127.0.0.1
Port=$pg_port
Database=tallytest
Username=tallytest
Password=$password
UseDeclareFetch=1
Fetch=1000

[tallygate_maria]
Driver=Tallygate MariaDB
Server=127.0.0.1
Port=$maria_port
Database=tallytest
User=tallytest
Password=$password
INI
  echo "dbservers: PostgreSQL on 127.0.0.1:$pg_port, MariaDB on 127.0.0.1:$maria_port" >&2
}

case $action in
  start)
    trap stop EXIT
    start
    trap - EXIT
    ;;
  stop) stop ;;
  *) usage ;;
esac
