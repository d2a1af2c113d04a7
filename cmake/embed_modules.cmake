# Writes OUT, a C++ source that holds the Kelp source of every module in DIR (DIR/*.k, in name
# order) as bytes, for the interpreter to enter at start-up. Run as a build step (cmake -P).
file(GLOB sources ${DIR}/*.k)
list(SORT sources)
set(body "")
set(entries "")
foreach(source ${sources})
  get_filename_component(name ${source} NAME_WE)
  string(TOLOWER ${name} name)
  file(READ ${source} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes to a line keep the file readable in a diff.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char k_${name}[] = {\n    ${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", k_${name}, sizeof k_${name} - 1},\n")
endforeach()
file(WRITE ${OUT}
"// Made from src/modules/*.k by cmake/embed_modules.cmake at build time.
#include \"interp/module_sources.h\"

namespace kelp {

namespace {
${body}}  // namespace

const ModuleSource kModuleSources[] = {
${entries}    {nullptr, nullptr, 0},
};

}  // namespace kelp
")
