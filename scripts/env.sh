# Shared by the scripts: where the cached SDL3 lives and where builds go.
SDL3_PREFIX="${LNTF_SDL3_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lanterfel/sdl3}"
LNTF_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lanterfel/ccache}"
lntf_cmake_prefix() {
  if [ -f "$SDL3_PREFIX/.built" ]; then printf '%s' "$SDL3_PREFIX"; fi
}
lntf_configure() {  # build-dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$LNTF_ROOT" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$(lntf_cmake_prefix)" "$@" >/dev/null
}
# Large enough for the plain and the sanitizer build together.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-24G}"
