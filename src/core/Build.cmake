# Compiled-in resources of the widgets part of the core: Qt's Russian
# catalogue for its standard dialogs (from qt6-translations-l10n) and the
# window icon.
if(NOT target STREQUAL kv_core_widgets)
  return()
endif()
find_file(KV_QTBASE_RU_QM qtbase_ru.qm
  PATHS ${QT6_INSTALL_PREFIX}/share/qt6/translations /usr/share/qt6/translations
  NO_DEFAULT_PATH)
if(NOT KV_QTBASE_RU_QM)
  message(FATAL_ERROR "qtbase_ru.qm not found: install qt6-translations-l10n (scripts/install-deps)")
endif()
get_filename_component(kv_qt_translations_dir ${KV_QTBASE_RU_QM} DIRECTORY)
qt_add_resources(${target} kv_core_qt_translations
  PREFIX /translations
  BASE ${kv_qt_translations_dir}
  FILES ${KV_QTBASE_RU_QM})
qt_add_resources(${target} kv_core_icons
  PREFIX /icons
  BASE ${CMAKE_SOURCE_DIR}/resources/icons
  FILES ${CMAKE_SOURCE_DIR}/resources/icons/kelvaris.ico)
