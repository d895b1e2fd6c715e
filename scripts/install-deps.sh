#!/usr/bin/env bash
# Installs the Debian packages that Orvento and its tests need; skips what is
# already present. Works on a fresh Debian 12 machine as root (or with sudo).
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
    libzint-dev libqpdf-dev libssl-dev
    python3 python3-aiosmtpd openssl tzdata
    xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-liberation locales
    poppler-utils zbar-tools
    libgmime-3.0-dev
    breeze-icon-theme libqt6svg6
    dpkg-dev file lintian desktop-file-utils appstream man-db bsdextrautils iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
