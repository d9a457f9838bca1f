# Sourced by test.sh and run.sh: installs the Debian packages Quelbar needs to
# build, test and run, quietly when they are all there already
# (poppler-utils: the printing tests read their PDF back with pdftotext).
# A script that needs more sets quelbar_extra_packages before sourcing this.
quelbar_packages=(cmake ninja-build g++ git libgtest-dev libgmock-dev libbenchmark-dev
                  qt6-base-dev fonts-liberation2 xvfb xauth poppler-utils ${quelbar_extra_packages[@]+"${quelbar_extra_packages[@]}"})
quelbar_missing=()
for p in "${quelbar_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || quelbar_missing+=("$p")
done
if [ ${#quelbar_missing[@]} -gt 0 ]; then
    echo "Installing ${quelbar_missing[*]} ..."
    if [ "$(id -u)" -ne 0 ]; then
        echo "Run as root, or install these packages first: ${quelbar_missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${quelbar_missing[@]}" >/dev/null
fi
unset quelbar_packages quelbar_missing quelbar_extra_packages p
