#!/usr/bin/env bash
# Fuzzes the HEVC decoder alone (fuzz/hevc_nal_push_fuzz.cpp: split_annexb, then push_nal unit by
# unit on a fresh decoder with a 64 MiB budget) under AddressSanitizer and
# UndefinedBehaviorSanitizer, seeded with the HEVC fixtures; not part of CI.
#   bench/fuzz_hevc.sh [SECONDS [libFuzzer options...]]     (default: one hour)
# scripts/fuzz installs clang 16 with its runtime (Debian's clang 14 cannot compile
# std::expected with libstdc++ 12; the build passes -U__cpp_concepts -D__cpp_concepts=202002L),
# builds into build/fuzz and keeps the learnt corpus in build/fuzz/corpus/hevc_nal_push; a crash
# lands in build/fuzz/crashes/hevc_nal_push/, to be committed as a regression case with its fix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-3600}"
shift $(($# > 0 ? 1 : 0))
export QUIB_FUZZ_SEEDS="$root/tests/fixtures/hevc"
exec "$root/scripts/fuzz" hevc_nal_push "$seconds" "$@"
