#!/usr/bin/env bash
# Runs scripts/setup-server.sh twice against loopback on a Firebird server of
# its own, then the backup service's command by hand, and restores the backup.
#   check_setup_server.sh DEB SOURCE_DIR
#
# The machine's own Firebird server must not be touched (other programs and
# tests use it), so everything runs in namespaces of its own: a network with
# only its own loopback, its own process list (the script starts and stops
# "the" server it sees), and fresh copies of the server's configuration,
# security database, data and log folders, /etc/default, /etc/systemd/system,
# /run and /tmp mounted over the real ones. The server there starts as
# Debian's package leaves it: a new security database with no password the
# program knows, listening on localhost only. The program is the one from the
# package. Exit 77: the machine cannot give the namespaces (not root).
set -euo pipefail
deb="$1" source_dir="$2"
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --net --pid --fork true 2>/dev/null; then
    echo "SKIP: needs root and namespaces"
    exit 77
fi
[ -f "$deb" ] || { echo "FAIL: no package $deb" >&2; exit 1; }
scratch="$(mktemp -d /var/tmp/orvento-setup.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
dpkg-deb -x "$deb" "$scratch/root"

# The fresh state of a Firebird server just installed from Debian's package.
mkdir -p "$scratch/etc-firebird" "$scratch/lib-firebird/3.0/system" "$scratch/log-firebird" "$scratch/lock"
cp -a /etc/firebird/3.0/. "$scratch/etc-firebird/"
sed -i 's/^#*[[:space:]]*RemoteBindAddress[[:space:]]*=.*/RemoteBindAddress = localhost/' \
    "$scratch/etc-firebird/firebird.conf"
rm -f "$scratch/etc-firebird/SYSDBA.password"
mkdir -p "$scratch/lib-firebird/3.0/data" "$scratch/lib-firebird/3.0/backup"
(
    export FIREBIRD_LOCK="$scratch/lock" LANG=C
    echo "create database '$scratch/security.fdb';" | isql-fb -q
    isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$scratch/security.fdb"
)
install -o firebird -g firebird -m 0660 "$scratch/security.fdb" "$scratch/lib-firebird/3.0/system/security3.fdb"
chown -R firebird:firebird "$scratch/lib-firebird/3.0" "$scratch/log-firebird"
chmod 0770 "$scratch/lib-firebird/3.0" "$scratch/lib-firebird/3.0"/*
mkdir -p "$scratch/etc-default" "$scratch/etc-systemd" "$scratch/home" "$scratch/work"
# The script under test and the units beside it are copied out: inside, /tmp
# (where a checkout may lie) is an empty tmpfs.
mkdir "$scratch/scripts"
install -m 0755 "$source_dir/scripts/setup-server.sh" "$scratch/scripts/"
install -m 0644 "$source_dir/scripts/orvento-backup.service" "$source_dir/scripts/orvento-backup.timer" \
    "$scratch/scripts/"
cp -a /etc/default/. "$scratch/etc-default/"
chown firebird:firebird "$scratch/work"

cat >"$scratch/inside.sh" <<'INSIDE'
set -euo pipefail
scratch="$1"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mount --make-rprivate /
ip link set lo up
mount -t tmpfs none /tmp
mount -t tmpfs none /run
mount --bind "$scratch/etc-firebird" /etc/firebird/3.0
mount --bind "$scratch/lib-firebird" /var/lib/firebird
mount --bind "$scratch/log-firebird" /var/log/firebird
mount --bind "$scratch/etc-default" /etc/default
mount --bind "$scratch/etc-systemd" /etc/systemd/system
export HOME="$scratch/home"
orvento="$scratch/root/usr/bin/orvento"
setup=(bash "$scratch/scripts/setup-server.sh" --address 127.0.0.1 --keep 2 --orvento "$orvento")

echo "== first run"
"${setup[@]}" | tee "$scratch/first.txt"
grep -q "^changed: the server takes the program's login" "$scratch/first.txt" || fail "first run did not set the login"
grep -q "^changed: created the database" "$scratch/first.txt" || fail "first run did not create the database"
grep -qx "RemoteBindAddress = 127.0.0.1" /etc/firebird/3.0/firebird.conf || fail "firebird.conf: no RemoteBindAddress"
echo "== second run"
"${setup[@]}" | tee "$scratch/second.txt"
! grep -q "^changed:" "$scratch/second.txt" || fail "the second run changed something"
grep -qx "Nothing to change: the server was already set up." "$scratch/second.txt" || fail "second run: no summary"

database=/var/lib/firebird/3.0/data/orvento.fdb
"$orvento" --generate-demo-data "127.0.0.1:$database" >/dev/null

# The backup service's command, run by hand as systemd would: its user, its
# environment and environment file, its ExecStart with systemd's $$ and %%
# taken back; StateDirectory (the service's HOME) made here.
unit=/etc/systemd/system/orvento-backup.service
command="$(sed -n 's/^ExecStart=//p' "$unit" | sed 's/\$\$/$/g; s/%%/%/g')"
user="$(sed -n 's/^User=//p' "$unit")"
environment="$(sed -n 's/^Environment=//p' "$unit" | tr '\n' ' ')"
state="$scratch/state"
install -d -o "$user" "$state"
backups=/var/lib/firebird/3.0/backup
for day in 01 02 03; do
    touch -d "2020-01-$day" "$backups/orvento-2020-01-$day.fbk"
done
(
    set -a
    eval "$environment"
    . /etc/default/orvento-backup
    HOME="$state"
    set +a
    runuser -u "$user" --preserve-environment -- sh -c "$command"
)
today="$backups/orvento-$(date +%Y-%m-%d).fbk"
[ -s "$today" ] || fail "no backup $today"
kept="$(cd "$backups" && ls orvento-*.fbk | tr '\n' ' ')"
[ "$kept" = "orvento-2020-01-03.fbk $(basename "$today") " ] || fail "kept: $kept"
echo "backups kept: $kept"

# The backup restores with every table and every row.
restored="$scratch/work/restored.fdb"
"$orvento" --restore "$today" "127.0.0.1:$restored" >/dev/null
tables() {
    echo "select trim(rdb\$relation_name) from rdb\$relations where rdb\$system_flag = 0 and rdb\$view_blr is null
          order by 1;" | isql-fb -q -user SYSDBA -password quillfern "$1" | awk 'NF && $1 != "TRIM" && $1 !~ /^=+$/ { print $1 }'
}
counts() {
    for t in $(tables "$1"); do
        echo "select '$t', count(*) from \"$t\";"
    done | isql-fb -q -user SYSDBA -password quillfern "$1" | awk 'NF == 2 && $2 ~ /^[0-9]+$/ { print $1, $2 }'
}
[ -n "$(tables "127.0.0.1:$database")" ] || fail "no tables read"
diff <(counts "127.0.0.1:$database") <(counts "127.0.0.1:$restored") || fail "the restored database differs"
echo "restored: $(tables "127.0.0.1:$restored" | wc -l) tables, $(counts "127.0.0.1:$restored" |
    awk '{ s += $2 } END { print s }') rows, as in the database"
/etc/init.d/firebird3.0 stop >/dev/null
INSIDE

unshare --mount --net --pid --fork --mount-proc bash "$scratch/inside.sh" "$scratch"
echo "setup-server.sh: set up, second run without changes, backup restored whole"
