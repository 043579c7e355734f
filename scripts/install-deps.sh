#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing else.
# Does nothing when every package is already present; runs apt-get update only
# when something has to be installed. Works as root, and through sudo otherwise.
set -euo pipefail

# libzip-dev and libdw-dev give the headers and the runtime libraries (libzip4, libdw1) that
# the engine opens when it first writes an archive or a call stack.
PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libsdl2-dev libimgui-dev libepoxy-dev libegl-dev libgl-dev libgles-dev
  glslang-tools glslang-dev spirv-tools spirv-cross libspirv-cross-c-shared-dev
  libbullet-dev libluajit-5.1-dev libyaml-dev libzip-dev zipcmp zipmerge ziptool zlib1g-dev
  libphysfs-dev liblz4-dev libxxhash-dev libmeshoptimizer-dev libtinygltf-dev nlohmann-json3-dev
  libdraco-dev libstb-dev robin-map-dev libopenal-dev libdw-dev libastcenc-dev libsquish-dev catch2
  libopenexr-dev fonts-dejavu-core fonts-font-awesome
  xvfb xauth mesa-utils libgl1-mesa-dri libegl-mesa0 libegl1 xdotool libx11-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
