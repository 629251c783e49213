# Writes a C++ source that holds the given text files, in order, one string each, ending
# with a null pointer.
# cmake -DOUTPUT=file.cpp -DSYMBOL=name -DINPUTS="a;b" -P embed_text.cmake
set(delimiter "quorvi_embedded")
set(body "")
foreach(input IN LISTS INPUTS)
    file(READ "${input}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${input} holds the raw string delimiter")
    endif()
    string(APPEND body "    R\"${delimiter}(${text})${delimiter}\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
     "// Generated from the files named in the build; do not edit.\n"
     "extern const char* const ${SYMBOL}[];\n"
     "const char* const ${SYMBOL}[] = {\n${body}    nullptr};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
