# The floors of src/app. A folder may include its own files, the folders named after it and
# the layers under the application (platform, engine, support, widgets); the lists below are
# whole (a folder's floors' floors are named too). app/core and app/tour stand over every
# folder and are not listed: nothing below includes them.
set(LUMIQ_APP_FLOORS
  "base"
  "contacts:base"
  "history:base"
  "hosted:base"
  "preferences:base"
  "troubleshooting:base"
  "messaging:base,contacts"
  "pab:base,contacts"
  "calls:base,preferences"
  "favorites:base,contacts,pab"
  "main_window:base,calls,contacts,favorites,history,pab,preferences")

# `layering-check`: each folder above compiled on its own against a tree that holds only its
# floors (links in the build folder), so that an include of a folder above it, or of one it
# was not given, fails to compile. Not part of the default build; scripts/test runs it.
function(lumiq_floors_check)
  set(check_targets)
  foreach(entry ${LUMIQ_APP_FLOORS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 folder)
    set(floors)
    list(LENGTH parts count)
    if(count GREATER 1)
      list(GET parts 1 floors)
      string(REPLACE "," ";" floors "${floors}")
    endif()
    set(root ${CMAKE_BINARY_DIR}/floors/${folder})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/app)
    foreach(layer platform engine support widgets)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
    endforeach()
    foreach(part ${folder} ${floors})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/app/${part} ${root}/app/${part} SYMBOLIC)
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/${folder}/*.cpp)
    string(REPLACE "_" "-" name "floors-${folder}")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${sources})
    target_include_directories(${name} PRIVATE ${root} ${LIBSECRET_INCLUDE_DIRS}
      ${LIBCRYPTO_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS})
    # The third parties' headers only; nothing is linked.
    target_link_libraries(${name} PRIVATE fmt::fmt PkgConfig::ICU_UC PkgConfig::GIO)
    # What is checked is where the includes go, so the sources are only preprocessed: an include
    # the folder may not reach is not found. (Parsing them too cost seven times as much and
    # checked nothing more about the layers; the real build compiles them.)
    target_compile_options(${name} PRIVATE -E -fno-sanitize=all)
    list(APPEND check_targets ${name})
  endforeach()
  add_custom_target(layering-check DEPENDS ${check_targets})
endfunction()
