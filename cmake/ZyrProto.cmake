# Protobuf-lite message libraries generated at build time from .proto files.
#
#   zyr_add_proto_library(<target>
#       PROTO_DIR <folder of the .proto files>
#       PROTOS <file.proto> ...
#       [DEPENDS <proto library> ...])
#
# Runs Debian's protoc on each listed file (paths relative to PROTO_DIR, which
# is also the import root, so files import each other by bare file name) into
# <binary dir>/<target>_gen, and builds the generated sources into a static
# library. Consumers include "<file>.pb.h". DEPENDS names other proto
# libraries whose files these import: their folders join the import path and
# they are linked.
#
# Generated code is not ours: it is built without zyr_target_defaults and its
# folder is a system include, so -Werror never applies to it. NDEBUG is undone
# on the library and on its consumers so that protobuf's consistency checks
# and the generated enum-setter assertions stay on in every build type.

find_package(Protobuf REQUIRED)

function(zyr_add_proto_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PROTO_DIR" "PROTOS;DEPENDS")
  if(NOT ARG_PROTO_DIR OR NOT ARG_PROTOS)
    message(FATAL_ERROR "zyr_add_proto_library(${target}): PROTO_DIR and PROTOS are required")
  endif()
  get_filename_component(proto_dir "${ARG_PROTO_DIR}" ABSOLUTE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_gen")
  file(MAKE_DIRECTORY "${out_dir}")

  set(import_args -I "${proto_dir}")
  set(all_protos "")
  foreach(dep IN LISTS ARG_DEPENDS)
    get_target_property(dep_dir ${dep} ZYR_PROTO_DIR)
    get_target_property(dep_protos ${dep} ZYR_PROTO_FILES)
    list(APPEND import_args -I "${dep_dir}")
    list(APPEND all_protos ${dep_protos})
  endforeach()
  foreach(proto IN LISTS ARG_PROTOS)
    list(APPEND all_protos "${proto_dir}/${proto}")
  endforeach()

  set(sources "")
  foreach(proto IN LISTS ARG_PROTOS)
    string(REGEX REPLACE "\\.proto$" "" stem "${proto}")
    set(header "${out_dir}/${stem}.pb.h")
    set(source "${out_dir}/${stem}.pb.cc")
    # Every file of the library (and of its dependencies) is a dependency of
    # each output: a changed enum value or default in an imported file is
    # written into the importer's generated code.
    add_custom_command(
      OUTPUT "${header}" "${source}"
      COMMAND protobuf::protoc --cpp_out=${out_dir} ${import_args} "${proto_dir}/${proto}"
      DEPENDS ${all_protos} protobuf::protoc
      COMMENT "Generating C++ from ${proto}"
      VERBATIM)
    list(APPEND sources "${source}" "${header}")
  endforeach()

  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES
    ZYR_PROTO_DIR "${proto_dir}"
    ZYR_PROTO_FILES "${all_protos}")
  target_include_directories(${target} SYSTEM PUBLIC "${out_dir}")
  target_compile_options(${target} PUBLIC -UNDEBUG)
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf-lite ${ARG_DEPENDS})
endfunction()
