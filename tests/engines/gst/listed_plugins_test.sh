#!/usr/bin/env bash
# The engine's tests with only the GStreamer plugins that `./zelvane setup` brings to a fresh
# machine: those of the packages in tools/debian-packages and of what they depend on (without
# recommendations, as setup installs them). A plugin that the simulator or the engine needs from a
# package missing from the list makes this fail, on a machine where that package happens to be
# installed.
#   listed_plugins_test.sh PACKAGE_LIST TEST_PROGRAM GTEST_FILTER
set -euo pipefail
list=$1 program=$2 filter=$3

packages=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] && packages+=("$pkg")
done < "$list"
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    echo "listed package $pkg is not installed (run ./zelvane setup)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plugins"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances "${packages[@]}" 2>/dev/null | grep -v '^[ <]' | sort -u > "$work/closure"
# dpkg -L fails for the alternatives of a dependency that are not installed; their files are none.
xargs dpkg -L < "$work/closure" 2>/dev/null | grep '/gstreamer-1\.0/[^/]*\.so$' | sort -u > "$work/files" || true
while read -r file; do
  [ -e "$file" ] && ln -sf "$file" "$work/plugins/"
done < "$work/files"
echo "$(ls "$work/plugins" | wc -l) plugins from $(wc -l < "$work/closure") packages"

# The simulator encodes its archives here rather than taking them from the build's cache: the
# encoders are plugins this check is about.
export ZELVANE_SIM_ARCHIVE_CACHE=""
export GST_PLUGIN_SYSTEM_PATH="$work/plugins" GST_PLUGIN_SYSTEM_PATH_1_0="$work/plugins"
export GST_PLUGIN_PATH="" GST_PLUGIN_PATH_1_0="" GST_REGISTRY="$work/registry.bin" GST_REGISTRY_1_0="$work/registry.bin"
# Every test the filter names must run and pass (a renamed test would otherwise run nothing).
wanted=$(tr ':' '\n' <<< "$filter" | grep -c .)
"$program" --gtest_filter="$filter" | tee "$work/output"
grep -q "^\[  PASSED  \] $wanted test" "$work/output" || { echo "expected $wanted tests to pass" >&2; exit 1; }
