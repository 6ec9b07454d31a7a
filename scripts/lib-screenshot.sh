# Shared by the screenshot scripts, which source it from the repository root: the build folder and the
# installation and build steps. KIVO_BUILD_DIR names another build folder than build/; KIVO_SKIP_INSTALL=1
# skips the package installation; KIVO_SKIP_BUILD=1 uses what is already built.
build=$(realpath -m "${KIVO_BUILD_DIR:-build}")

# Installs the packages and builds one target in $build, as the variables above allow.
install_and_build() {
  if [ "${KIVO_SKIP_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
  fi
  if [ "${KIVO_SKIP_BUILD:-0}" != 1 ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "$(nproc)" --target "$1"
  fi
}
