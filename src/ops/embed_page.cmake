# Writes OUTPUT, a C++ source whose status_page_html() returns the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
    "// Generated from status_page.html when it is built; edit that file instead.\n"
    "#include \"ops/admin_server.h\"\n\n"
    "namespace quorvi::ops {\n"
    "namespace {\n"
    "const char kPage[] = {${bytes}};\n"
    "}  // namespace\n\n"
    "std::string_view status_page_html() {\n"
    "    return std::string_view(kPage, ${size});\n"
    "}\n\n"
    "}  // namespace quorvi::ops\n")
