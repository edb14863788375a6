# The embedded payloads of brisane.exe (win64 build): built from our own sources at build
# time, enciphered by the sealer and embedded as resources of type BINARY, language 2052.
#
#   145  the tool package: a 7z archive (Deflate, plain headers) of the companion programs
#   147  the image archive: a ZIP archive of ${CMAKE_BINARY_DIR}/pictures when the target
#        brisane_pictures exists, else of a small generated placeholder set
#   155  the 7z extraction library (target p7zlib)
#
#   brisane_add_to_tool_package(<target>...)  puts companion programs into the tool package
#   brisane_embed_payloads(<target>...)       links the payload resources into more programs
# (or append to the global properties BRISANE_TOOL_PACKAGE_TARGETS / BRISANE_PAYLOAD_TARGETS).
# The rules are made at the end of configuration, once every folder has added its targets.

function(brisane_add_to_tool_package)
  set_property(GLOBAL APPEND PROPERTY BRISANE_TOOL_PACKAGE_TARGETS ${ARGN})
endfunction()

function(brisane_embed_payloads)
  set_property(GLOBAL APPEND PROPERTY BRISANE_PAYLOAD_TARGETS ${ARGN})
endfunction()

function(_brisane_payload_rules)
  set(out ${CMAKE_BINARY_DIR}/payloads)
  set(src ${PROJECT_SOURCE_DIR}/src)
  file(MAKE_DIRECTORY ${out})
  find_program(BRISANE_7ZZ NAMES 7zz 7z REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  # The sealer runs on the build machine: compile it with the build machine's compiler.
  if(CMAKE_CROSSCOMPILING)
    find_program(BRISANE_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
    set(seal ${out}/host/brisane_seal)
  else()
    set(BRISANE_HOST_CXX ${CMAKE_CXX_COMPILER})
    set(seal ${out}/host/brisane_seal${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(seal_sources ${PROJECT_SOURCE_DIR}/tools/seal/seal.cpp ${src}/resources/xtea.cpp ${src}/util/md5.cpp)
  add_custom_command(
    OUTPUT ${seal}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/host
    COMMAND ${BRISANE_HOST_CXX} -std=c++20 -O2 -I${src} ${seal_sources} -o ${seal}
    DEPENDS ${seal_sources} ${src}/resources/xtea.h ${src}/resources/payload_keys.h ${src}/util/md5.h
    COMMENT "Building the payload sealer for the build machine" VERBATIM)

  # 145: the tool package.
  get_property(tools GLOBAL PROPERTY BRISANE_TOOL_PACKAGE_TARGETS)
  set(tool_files)
  foreach(t IN LISTS tools)
    list(APPEND tool_files $<TARGET_FILE:${t}>)
  endforeach()
  add_custom_command(
    OUTPUT ${out}/tools.7z
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/tools ${out}/tools.7z
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/tools
    COMMAND ${CMAKE_COMMAND} -E copy ${tool_files} ${out}/tools/
    COMMAND ${CMAKE_COMMAND} -E chdir ${out}/tools
            ${BRISANE_7ZZ} a -bd -bso0 -bsp0 -m0=Deflate -mf=off -mhc=off ${out}/tools.7z .
    DEPENDS ${tools}
    COMMENT "Packing the tool package" VERBATIM)

  # 147: the image archive (rewritten only when the pictures change).
  if(TARGET brisane_pictures)
    set(pictures_source ${CMAKE_BINARY_DIR}/pictures)
  else()
    set(pictures_source --placeholder)
  endif()
  add_custom_target(brisane_image_archive
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/seal/pack_pictures.py ${pictures_source} ${out}/pictures.zip
    BYPRODUCTS ${out}/pictures.zip
    COMMENT "Packing the image archive" VERBATIM)
  if(TARGET brisane_pictures)
    add_dependencies(brisane_image_archive brisane_pictures)
  endif()

  # Seal all three.
  set(sealed)
  foreach(payload "tools.7z;pack;${out}/tools.7z" "pictures.zip;zip;${out}/pictures.zip"
               "p7zlib.dll;pack;$<TARGET_FILE:p7zlib>")
    list(GET payload 0 name)
    list(GET payload 1 key)
    list(GET payload 2 input)
    set(file_deps ${input})
    if(name STREQUAL "p7zlib.dll")
      set(file_deps p7zlib)
    endif()
    add_custom_command(
      OUTPUT ${out}/${name}.sealed
      COMMAND ${seal} ${key} ${input} ${out}/${name}.sealed
      DEPENDS ${seal} ${file_deps}
      COMMENT "Sealing ${name}" VERBATIM)
    list(APPEND sealed ${out}/${name}.sealed)
  endforeach()
  add_custom_target(brisane_payloads DEPENDS ${sealed})
  add_dependencies(brisane_payloads brisane_image_archive)

  file(WRITE ${out}/payloads.rc.in
    "// The embedded payloads (generated).\n"
    "LANGUAGE 4, 2\n"
    "145 BINARY \"${out}/tools.7z.sealed\"\n"
    "147 BINARY \"${out}/pictures.zip.sealed\"\n"
    "155 BINARY \"${out}/p7zlib.dll.sealed\"\n")
  configure_file(${out}/payloads.rc.in ${out}/payloads.rc COPYONLY)

  get_property(consumers GLOBAL PROPERTY BRISANE_PAYLOAD_TARGETS)
  foreach(t brisane ${consumers})
    if(TARGET ${t})
      target_sources(${t} PRIVATE ${out}/payloads.rc)
      set_source_files_properties(${out}/payloads.rc TARGET_DIRECTORY ${t} PROPERTIES OBJECT_DEPENDS "${sealed}")
      add_dependencies(${t} brisane_payloads)
    endif()
  endforeach()
endfunction()

if(WIN32)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _brisane_payload_rules)
endif()
