# The source tree's resources are a fallback for the Python catalogue only in
# developer builds.
if(KV_DEVELOPER_FALLBACKS)
  target_compile_definitions(${target} PRIVATE KV_SOURCE_TREE_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
endif()

# The editor font: Debian's JetBrains Mono without ligatures, made at build
# time by scripts/make-editor-font (python3-fonttools of the system Python).
set(kv_font_source /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf)
find_program(KV_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT EXISTS ${kv_font_source} OR NOT KV_FONT_PYTHON)
  message(FATAL_ERROR "fonts-jetbrains-mono and python3-fonttools are needed: run scripts/install-deps")
endif()
# The bold face too, so that the bold current parameter of signature help shows.
set(kv_fonts)
foreach(style Regular Bold)
  set(kv_font ${CMAKE_CURRENT_BINARY_DIR}/editor-font/JetBrainsMonoNL-${style}.ttf)
  set(kv_font_input /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-${style}.ttf)
  add_custom_command(OUTPUT ${kv_font}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/editor-font
    COMMAND ${KV_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/make-editor-font ${kv_font_input} ${kv_font}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-editor-font ${kv_font_input}
    COMMENT "Making the editor font JetBrains Mono NL ${style}"
    VERBATIM)
  set_source_files_properties(${kv_font} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS JetBrainsMonoNL-${style}.ttf)
  list(APPEND kv_fonts ${kv_font})
endforeach()
qt_add_resources(${target} kv_editor_font PREFIX /fonts FILES ${kv_fonts})
