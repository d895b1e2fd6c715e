#!/usr/bin/env bash
# Sets up the Debian machine that holds an office's shared Orvento database,
# in one step: the Firebird server with the login the program uses, listening
# on the address the workstations reach; the office database, created or
# brought to the program's schema; a nightly backup through a systemd timer.
# Each step first looks whether its part is already right and then leaves it
# alone, so a second run changes nothing and says so.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: setup-server.sh --address ADDRESS [options]

  --address ADDRESS   the address of this machine the workstations connect to
                      (0.0.0.0: every address of this machine)
  --database PATH     the office database as the server sees it
                      (default /var/lib/firebird/3.0/data/orvento.fdb)
  --keep N            how many nightly backups to keep (default 14)
  --backup-dir DIR    where the backups go, a folder of the Firebird server
                      (default /var/lib/firebird/3.0/backup)
  --orvento PATH      the orvento program (default /usr/bin/orvento, from the
                      orvento package)

Run as root on Debian 12. Workstations then run
  orvento --use-database ADDRESS:PATH
EOF
}

address=""
database=/var/lib/firebird/3.0/data/orvento.fdb
keep=14
backup_dir=/var/lib/firebird/3.0/backup
orvento=/usr/bin/orvento
while [ $# -gt 0 ]; do
    case "$1" in
    --address) address="${2:-}"; shift 2 ;;
    --database) database="${2:-}"; shift 2 ;;
    --keep) keep="${2:-}"; shift 2 ;;
    --backup-dir) backup_dir="${2:-}"; shift 2 ;;
    --orvento) orvento="${2:-}"; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "setup-server.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
if [ -z "$address" ]; then
    echo "setup-server.sh: --address is required" >&2
    usage >&2
    exit 2
fi
if ! [[ "$keep" =~ ^[1-9][0-9]*$ ]]; then
    echo "setup-server.sh: --keep needs a whole number above 0" >&2
    exit 2
fi
case "$database" in
/*) ;;
*) echo "setup-server.sh: --database needs an absolute path" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "setup-server.sh: run it as root" >&2
    exit 1
fi
if [ ! -x "$orvento" ]; then
    echo "setup-server.sh: $orvento not found: install the orvento package first (apt-get install ./orvento_*.deb)" >&2
    exit 1
fi

# The program's fixed login on the server.
readonly DBA_USER=SYSDBA DBA_PASSWORD=quillfern
readonly CONF=/etc/firebird/3.0/firebird.conf
readonly SECURITY=/var/lib/firebird/3.0/system/security3.fdb
readonly PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password
readonly ENV_FILE=/etc/default/orvento-backup
readonly UNIT_DIR=/etc/systemd/system
here="$(cd "$(dirname "$0")" && pwd)"

changes=()
changed() {
    changes+=("$1")
    echo "changed: $1"
}
unchanged() { echo "ok:      $1"; }

systemd_runs() { [ -d /run/systemd/system ]; }
# The workstations' (and this script's) way to the server: a named address,
# or loopback when the server listens on every address.
connect_host="$address"
if [ "$address" = 0.0.0.0 ]; then connect_host=127.0.0.1; fi

server_running() {
    if systemd_runs; then
        systemctl is-active --quiet firebird3.0
    else
        pidof /usr/sbin/fbguard >/dev/null
    fi
}
server_control() { # start | stop | restart
    if systemd_runs; then
        systemctl "$1" firebird3.0
    else
        /etc/init.d/firebird3.0 "$1" >/dev/null
    fi
}
server_answers() {
    for _ in $(seq 1 50); do
        if (exec 3<>"/dev/tcp/$connect_host/3050") 2>/dev/null; then return 0; fi
        sleep 0.2
    done
    return 1
}
login_works() {
    fbsvcmgr "$connect_host:service_mgr" -user "$DBA_USER" -password "$DBA_PASSWORD" -info_server_version \
        >/dev/null 2>&1
}

# 1. The server and its tools.
missing=()
for p in firebird3.0-server firebird3.0-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    changed "installed ${missing[*]}"
else
    unchanged "the Firebird server is installed"
fi

# 2. The address the server listens on (Debian's default is loopback only).
restart=0
current="$(sed -n 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p' "$CONF" | tail -n 1)"
if [ "$current" = "$address" ]; then
    unchanged "the server listens on $address"
else
    sed -i 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=/#&/' "$CONF"
    printf '\n# Set by setup-server.sh: the address the Orvento workstations connect to.\nRemoteBindAddress = %s\n' \
        "$address" >>"$CONF"
    changed "the server listens on $address (was ${current:-every address})"
    restart=1
fi

# 3. The server runs and starts with the machine.
if systemd_runs && ! systemctl is-enabled --quiet firebird3.0; then
    systemctl enable --quiet firebird3.0
    changed "the server starts with the machine"
fi
if ! server_running; then
    server_control start
    changed "started the server"
elif [ "$restart" = 1 ]; then
    server_control restart
    echo "         (restarted the server for its new address)"
else
    unchanged "the server runs"
fi
if ! server_answers; then
    echo "setup-server.sh: the server does not answer on $connect_host:3050" >&2
    exit 1
fi

# 4. The program's login. The security database is written while the server
# is stopped, the way the Firebird package itself sets its password.
if login_works; then
    unchanged "the server takes the program's login"
else
    server_control stop
    echo "create or alter user $DBA_USER password '$DBA_PASSWORD' using plugin Srp; commit;" |
        runuser -u firebird -- isql-fb -q -user "$DBA_USER" "$SECURITY" >/dev/null
    if [ -f "$PASSWORD_FILE" ]; then
        sed -i "s/^ISC_PASSWORD=.*/ISC_PASSWORD=\"$DBA_PASSWORD\"/" "$PASSWORD_FILE"
    fi
    server_control start
    if ! server_answers || ! login_works; then
        echo "setup-server.sh: the server does not take the login $DBA_USER after setting it" >&2
        exit 1
    fi
    changed "the server takes the program's login ($DBA_USER)"
fi

# 5. The office database: created when missing, otherwise upgraded when its
# stamp is older than the program's (as the program itself decides at start).
target="$connect_host:$database"
if [ ! -e "$database" ]; then
    install -d -o firebird -g firebird -m 0770 "$(dirname "$database")"
    "$orvento" --create-database "$target" >/dev/null
    changed "created the database $database"
else
    wanted="$("$orvento" --version | sed -n 's/^database version //p')"
    stamp="$(echo "select 'STAMP', max(DBVERSION) from LOG;" |
        isql-fb -q -user "$DBA_USER" -password "$DBA_PASSWORD" "$target" 2>/dev/null |
        awk '$1 == "STAMP" { print $2 }')"
    # An upgrade that was cut off leaves its mark in the database's description.
    cut_off="$(echo "select 'CUT', iif(rdb\$description starting with 'Orvento: aktualizacja', 1, 0) from rdb\$database;" |
        isql-fb -q -user "$DBA_USER" -password "$DBA_PASSWORD" "$target" 2>/dev/null | awk '$1 == "CUT" { print $2 }')"
    if [[ "$stamp" =~ ^[0-9]+$ ]] && [ "$stamp" -ge "$wanted" ] && [ "$cut_off" = 0 ]; then
        unchanged "the database $database is at the program's version ($stamp)"
    else
        "$orvento" --upgrade-database "$target" >/dev/null
        changed "upgraded the database $database to $wanted"
    fi
fi

# 6. The nightly backup.
if [ ! -d "$backup_dir" ]; then
    install -d -o firebird -g firebird -m 0770 "$backup_dir"
    changed "made the backup folder $backup_dir"
fi
env_text="# The office database and its nightly backups (orvento-backup.service).
ORVENTO=$orvento
ORVENTO_DATABASE=$target
ORVENTO_BACKUP_DIR=$backup_dir
ORVENTO_BACKUP_KEEP=$keep"
if [ -f "$ENV_FILE" ] && [ "$(cat "$ENV_FILE")" = "$env_text" ]; then
    unchanged "$ENV_FILE"
else
    printf '%s\n' "$env_text" >"$ENV_FILE"
    changed "wrote $ENV_FILE"
fi
units_changed=0
for unit in orvento-backup.service orvento-backup.timer; do
    source_unit="$here/$unit"
    [ -f "$source_unit" ] || source_unit="/usr/share/doc/orvento/examples/$unit"
    if cmp -s "$source_unit" "$UNIT_DIR/$unit"; then
        unchanged "$UNIT_DIR/$unit"
    else
        install -D -m 0644 "$source_unit" "$UNIT_DIR/$unit"
        changed "installed $UNIT_DIR/$unit"
        units_changed=1
    fi
done
if systemd_runs; then
    if [ "$units_changed" = 1 ]; then systemctl daemon-reload; fi
    if systemctl is-enabled --quiet orvento-backup.timer && systemctl is-active --quiet orvento-backup.timer; then
        unchanged "the nightly backup timer is on"
    else
        systemctl enable --now --quiet orvento-backup.timer
        changed "switched the nightly backup timer on"
    fi
else
    echo "note:    systemd does not run here: the timer is installed, not switched on"
fi

echo
if [ ${#changes[@]} -eq 0 ]; then
    echo "Nothing to change: the server was already set up."
else
    echo "Set up (${#changes[@]} changes). Workstations: orvento --use-database $target"
fi
