# Writes the C++ source of a built-in resource table: every .json and .wgsl file of
# RESOURCE_DIR as a byte array, and the table of (file name, contents) rows sorted by name
# in ascending byte order, returned by builtin_resource_table().
#   cmake -DRESOURCE_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_resources.cmake
file(GLOB paths "${RESOURCE_DIR}/*.json" "${RESOURCE_DIR}/*.wgsl")
set(names)
foreach(path IN LISTS paths)
  get_filename_component(name "${path}" NAME)
  list(APPEND names "${name}")
endforeach()
list(SORT names COMPARE STRING)

set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS names)
  file(READ "${RESOURCE_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "constexpr std::uint8_t kResource${index}[] = {\n    ${bytes}};\n")
  string(APPEND rows "    {\"${name}\", kResource${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [[
// Written by cmake/embed_resources.cmake from layer-core/effect_catalogs/builtin/; do not edit.
#include "layer-core/effect_catalogs/builtin_resources.h"

namespace quib {
namespace {

@arrays@
constexpr BuiltinResource kRows[] = {
@rows@};

}  // namespace

ResourceTable builtin_resource_table() { return kRows; }

}  // namespace quib
]])
