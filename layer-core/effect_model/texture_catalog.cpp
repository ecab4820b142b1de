/*
 * Holds the process-wide texture catalogue access in an atomic function pointer. Installing swaps
 * in the new pointer and returns the old one; reading loads it and stops the process when none is
 * installed.
 */
#include "layer-core/effect_model/texture_catalog.h"

#include <atomic>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

std::atomic<TextureCatalogAccess> installed_access{nullptr};

}  // namespace

TextureCatalogAccess install_texture_catalog(TextureCatalogAccess access) {
  return installed_access.exchange(access, std::memory_order_acq_rel);
}

const TextureCatalog& texture_catalog() {
  TextureCatalogAccess access = installed_access.load(std::memory_order_acquire);
  require_invariant(access != nullptr, "no texture catalogue is installed");
  return access();
}

}  // namespace quib
