# Run as a script (cmake -P) at build time: makes the source that holds the
# viewer's files for the page form, with the hashes that the page's
# Content-Security-Policy names them by.
#
#   -DLICENSE=FILE      a licence notice, put first into the script as a comment
#   -DSCRIPTS=A;B       the script's files, joined in this order
#   -DSTYLE=FILE        the style sheet
#   -DOUTPUT=FILE       the C++ source to write

# The SHA-256 of `text` in base64, as CSP hash sources write it.
function(sha256_base64 text out)
  string(SHA256 hex "${text}")
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(result "")
  # 32 bytes: ten groups of three, then two bytes and one "=".
  foreach(group RANGE 0 10)
    math(EXPR start "${group} * 6")
    if(group LESS 10)
      string(SUBSTRING "${hex}" ${start} 6 chunk)
      math(EXPR value "0x${chunk}")
      set(count 4)
    else()
      string(SUBSTRING "${hex}" ${start} 4 chunk)
      math(EXPR value "0x${chunk} << 8")
      set(count 3)
    endif()
    foreach(shift 18 12 6 0)
      if(count GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 char)
        string(APPEND result "${char}")
        math(EXPR count "${count} - 1")
      endif()
    endforeach()
  endforeach()
  set(${out} "sha256-${result}=" PARENT_SCOPE)
endfunction()

# The bytes of `text` as the elements of a C array.
function(c_bytes text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

file(READ "${LICENSE}" license)
set(script "/*\n${license}*/\n")
foreach(part IN LISTS SCRIPTS)
  file(READ "${part}" text)
  string(APPEND script "${text}")
endforeach()
file(READ "${STYLE}" style)

sha256_base64("${script}" script_hash)
sha256_base64("${style}" style_hash)
c_bytes("${script}" script_bytes)
c_bytes("${style}" style_bytes)
string(LENGTH "${script}" script_length)
string(LENGTH "${style}" style_length)

file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedViewer.cmake from viewer/: do not edit.
#include \"HtmlPageWriter.h\"

namespace {
const char kScript[] = {
${script_bytes}'\\0'};
const char kStyle[] = {
${style_bytes}'\\0'};
} // namespace

const std::string_view kViewerScript(kScript, ${script_length});
const std::string_view kViewerStyle(kStyle, ${style_length});
const std::string_view kViewerScriptHash(\"${script_hash}\");
const std::string_view kViewerStyleHash(\"${style_hash}\");
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
