# Writes the built-in import presets into a C++ source: one entry per JSON
# file, its name without the extension and its text.
# Called with -DOUT=<file.cpp> -DPRESETS=<a.json|b.json|...>.
string(REPLACE "|" ";" PRESETS "${PRESETS}")
set(body "// Generated from the preset files of src/interchange/presets.\n#include \"ImportPresetsData.h\"\n\nnamespace skylore {\n\nconst std::vector<TImportPresetData>& ImportPresetsData() {\n    static const std::vector<TImportPresetData> presets = {\n")
foreach(file ${PRESETS})
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} text)
  string(APPEND body "        {\"${name}\", R\"skylorepreset(${text})skylorepreset\"},\n")
endforeach()
string(APPEND body "    };\n    return presets;\n}\n\n} // namespace skylore\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
