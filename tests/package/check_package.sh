#!/usr/bin/env bash
# Checks of the built Debian package, one per ctest test:
#   check_package.sh lint|contents|install DEB SOURCE_DIR BUILD_DIR
set -euo pipefail
what="$1" deb="$2" source_dir="$3" build_dir="$4"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -f "$deb" ] || fail "no package $deb"
scratch="$(mktemp -d /var/tmp/orvento-package.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
dpkg-deb -x "$deb" "$scratch/root"

case "$what" in
lint)
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error --display-level ">=warning" "$deb"
    desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop
    appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml
    ;;
contents)
    listing="$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')"
    for f in /usr/bin/orvento \
        /usr/share/applications/pl.taldrin.orvento.desktop \
        /usr/share/metainfo/pl.taldrin.orvento.metainfo.xml \
        /usr/share/icons/hicolor/scalable/apps/orvento.svg \
        /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/orvento.png \
        /usr/share/man/man1/orvento.1.gz \
        /usr/share/doc/orvento/{README.md,copyright,changelog.gz} \
        /usr/share/doc/orvento/examples/{setup-server.sh,orvento-backup.service,orvento-backup.timer}; do
        grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
    done
    ! grep -q "^/usr/local\|^/work\|^/home" <<<"$listing" || fail "files outside /usr"
    # The version is the program's.
    version="$("$build_dir/orvento" --version | sed -n 's/^orvento //p')"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), program $version"
    [ "$(basename "$deb")" = "orvento_${version}_amd64.deb" ] || fail "file name $(basename "$deb")"
    # Libraries the binary links (from shlibdeps) and the run-time packages no link shows.
    depends="$(dpkg-deb -f "$deb" Depends)"
    for p in libfbclient2 libqt6widgets6 libqt6network6 libzint libqpdf firebird3.0-server-core fonts-liberation \
        libqt6svg6 breeze-icon-theme qt6-translations-l10n; do
        grep -q "\b$p" <<<"$depends" || fail "Depends lacks $p: $depends"
    done
    recommends="$(dpkg-deb -f "$deb" Recommends)"
    for p in firebird3.0-server firebird3.0-utils; do
        grep -q "\b$p\b" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
    done
    # The manual page is the program's help text, exit codes included.
    page="$(MANWIDTH=200 man -l "$scratch/root/usr/share/man/man1/orvento.1.gz" 2>/dev/null | col -bx | tr -s ' ')"
    while IFS= read -r line; do
        line="$(tr -s ' ' <<<"$line" | sed 's/^ //')"
        [ -z "$line" ] || grep -qF -- "$line" <<<"$page" || fail "man page lacks: $line"
    done < <("$build_dir/orvento" --help)
    echo "contents, version $version and dependencies as expected"
    ;;
install)
    # Every dependency is there on this machine, as apt would have made it.
    IFS=',' read -ra deps <<<"$(dpkg-deb -f "$deb" Depends)"
    for dep in "${deps[@]}"; do
        ok=0
        IFS='|' read -ra alternatives <<<"$dep"
        for alt in "${alternatives[@]}"; do
            name="$(awk '{ print $1 }' <<<"$alt")"
            relation="$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$alt")"
            installed="$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null |
                awk '/install ok installed/ { print $NF }')" || true
            [ -n "$installed" ] || continue
            if [ -z "$relation" ] || dpkg --compare-versions "$installed" \
                "$(awk '{ print $1 }' <<<"$relation" | sed 's/>>/gt/;s/>=/ge/;s/<</lt/;s/<=/le/;s/^=$/eq/')" \
                "$(awk '{ print $2 }' <<<"$relation")"; then
                ok=1
            fi
        done
        [ "$ok" = 1 ] || fail "dependency not installed here: $dep"
    done
    ! ldd "$scratch/root/usr/bin/orvento" | grep -q "not found" || fail "missing libraries: $(ldd "$scratch/root/usr/bin/orvento")"

    # The installed program alone: the source and build folders are hidden
    # (a mount namespace with empty folders over them) where the machine allows.
    cat >"$scratch/run.sh" <<'RUN'
set -eu
scratch="$1" source_dir="$2" build_dir="$3" hidden="$4"
if [ "$hidden" = 1 ]; then
    mount --make-rprivate /
    mount -t tmpfs none "$build_dir"
    mount -t tmpfs none "$source_dir"
fi
export HOME="$scratch/home" FIREBIRD_LOCK="$scratch/lock" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$FIREBIRD_LOCK"
cd "$scratch"
orvento="$scratch/root/usr/bin/orvento"
"$orvento" --help >help.txt
grep -q "Exit status:" help.txt
"$orvento" --version
"$orvento" --create-database "$scratch/office.fdb"
"$orvento" --backup "$scratch/office.fdb" "$scratch/office.fbk"
test -s "$scratch/office.fdb" && test -s "$scratch/office.fbk"
RUN
    hidden=0
    if unshare --mount true 2>/dev/null; then hidden=1; fi
    if [ "$hidden" = 1 ]; then
        unshare --mount bash "$scratch/run.sh" "$scratch" "$source_dir" "$build_dir" 1
    else
        echo "note: no mount namespace here; the build folders stay visible"
        bash "$scratch/run.sh" "$scratch" "$source_dir" "$build_dir" 0
    fi
    echo "the installed program ran --help, --version, --create-database and --backup"
    ;;
*)
    fail "unknown check $what"
    ;;
esac
