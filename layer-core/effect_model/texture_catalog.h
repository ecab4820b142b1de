#pragma once

#include <string_view>

#include "layer-core/effect_model/paper_source.h"

namespace quib {

// The built-in paper-texture programs that texture values are resolved against. The
// built-in effect catalogue provides it; tests install a small one of their own.
class TextureCatalog {
 public:
  // The shared program of the first texture whose program id has exactly these bytes.
  virtual const EffectProgramRef* find_program(std::string_view id) const = 0;

 protected:
  ~TextureCatalog() = default;
};

// Gives the texture catalogue, building it on its first use.
using TextureCatalogAccess = const TextureCatalog& (*)();

// Installs the access through which texture values reach the catalogue; gives back the
// access it replaces (null when there was none).
TextureCatalogAccess install_texture_catalog(TextureCatalogAccess access);

// The installed catalogue; stops the process when none is installed.
const TextureCatalog& texture_catalog();

}  // namespace quib
