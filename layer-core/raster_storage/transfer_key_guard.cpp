/*
 * Keeps one process-wide guard, which only the first non-null install sets, and answers a tile's
 * transfer key from the entry's cached key before asking the guard.
 */
#include "layer-core/raster_storage/transfer_key_guard.h"

#include <atomic>

namespace quib {
namespace {

std::atomic<TransferKeyGuard> installed_guard{nullptr};

}  // namespace

void install_transfer_key_guard(TransferKeyGuard guard) {
  TransferKeyGuard expected = nullptr;
  installed_guard.compare_exchange_strong(expected, guard);
}

std::optional<TileTransferKey> package_transfer_key(const PackageTileEntry& entry) {
  if (const TileTransferKey* key = entry.transfer_key.get()) return *key;
  TransferKeyGuard guard = installed_guard.load();
  if (!guard) return std::nullopt;
  // A guard failure becomes no key rather than an error.
  return value_if_ok(guard(entry));
}

}  // namespace quib
