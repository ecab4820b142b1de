# Checks that every area file includes only headers of its own area and of the areas it may
# use (RULES, written by quib_layer_check), and touches STAMP when they all do.
# Run as: cmake -DROOT=<source tree> -DRULES=<rules file> -DSTAMP=<stamp file> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${RULES})

foreach(area IN LISTS QUIB_AREAS)
  set("area_in_${QUIB_AREA_FOLDER_${area}}" ${area})
endforeach()

set(problems "")
foreach(area IN LISTS QUIB_AREAS)
  set(folder ${QUIB_AREA_FOLDER_${area}})
  string(REPLACE ";" ", " may_use "${QUIB_AREA_ALLOWED_${area}}")
  file(GLOB files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      get_filename_component(included_folder "${included}" DIRECTORY)
      set(owner "${area_in_${included_folder}}")
      if(owner STREQUAL "")
        string(APPEND problems "\n  ${file} includes ${included}, which belongs to no area")
      elseif(NOT owner IN_LIST QUIB_AREA_ALLOWED_${area})
        string(APPEND problems "\n  ${file} includes ${included} of area ${owner}; ${area} may include ${may_use}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layers (ARCHITECTURE.md):${problems}")
endif()
file(TOUCH ${STAMP})
