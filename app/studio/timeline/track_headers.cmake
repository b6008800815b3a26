# ---- track header column: the headers beside the rows, their controls and lane headers ----
# What each header control shows and offers, without Qt.
add_library(velkor_studio_track_header STATIC
  src/track_header.cpp include/velkor/studio/timeline/track_header.hpp)
target_include_directories(velkor_studio_track_header PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(velkor_studio_track_header PUBLIC
  velkor_engine_client velkor_studio_instruments velkor_track_colors)
# The column's rows as a list model, and its QML.
target_sources(velkor_studio_timeline PRIVATE src/track_header_column_model.cpp
  include/velkor/studio/timeline/track_header_column_model.hpp)
target_link_libraries(velkor_studio_timeline PUBLIC velkor_studio_track_header
  velkor_studio_palette velkor_studio_paletteplugin
  velkor_studio_sound_picker velkor_studio_sound_pickerplugin)
set(track_header_qml
  qml/StudioTrackHeaderColumn.qml qml/StudioTrackHeaderRow.qml qml/StudioInstrumentSlot.qml
  qml/StudioTakeLaneHeader.qml qml/StudioAutomationLaneHeader.qml qml/StudioHeaderGlyphButton.qml
  qml/StudioHeaderMenu.qml qml/StudioHeaderSymbol.qml qml/StudioInlineHelpTip.qml)
foreach(f ${track_header_qml})
  get_filename_component(name ${f} NAME)
  set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
qt_target_qml_sources(velkor_studio_timeline QML_FILES ${track_header_qml})
if(VELKOR_TESTS)
  set(track_header_tdir ${CMAKE_CURRENT_SOURCE_DIR}/tests/track_header)
  # The presenters alone, then the column over the view model on the real engine.
  add_executable(velkor_studio_track_header_tests ${track_header_tdir}/track_header_test.cpp)
  target_link_libraries(velkor_studio_track_header_tests PRIVATE
    velkor_studio_track_header GTest::gtest GTest::gtest_main)
  velkor_test_build_options(velkor_studio_track_header_tests)
  velkor_unity_tests(velkor_studio_track_header_tests)
  velkor_add_test_program(velkor_studio_track_header_tests studio-track-header
    SOURCES ${track_header_tdir}/track_header_test.cpp)
  set(vm_tdir ${CMAKE_CURRENT_SOURCE_DIR}/../view-model/tests)
  set(header_column_tsrcs ${track_header_tdir}/main.cpp
    ${track_header_tdir}/track_header_column_test.cpp ${track_header_tdir}/track_header_view_test.cpp)
  add_executable(velkor_studio_header_column_tests ${header_column_tsrcs} ${vm_tdir}/studio_fixture.cpp)
  target_include_directories(velkor_studio_header_column_tests PRIVATE ${vm_tdir})
  target_link_libraries(velkor_studio_header_column_tests PRIVATE
    velkor_studio_timeline velkor_studio_timelineplugin Qt6::Test GTest::gtest)
  velkor_test_build_options(velkor_studio_header_column_tests)
  velkor_unity_tests(velkor_studio_header_column_tests)
  velkor_add_test_program(velkor_studio_header_column_tests studio-track-header
    NAME studio-header-column SOURCES ${header_column_tsrcs} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
if(VELKOR_TESTS)
  # A picture of the column beside the canvas: velkor_studio_header_column_shot out.png [scrollY]
  add_executable(velkor_studio_header_column_shot tools/header_column_shot.cpp)
  target_link_libraries(velkor_studio_header_column_shot PRIVATE
    velkor_studio_timeline velkor_studio_timelineplugin)
endif()
if(VELKOR_BENCH)
  add_executable(bench_studio_track_header bench/track_header/track_header_bench.cpp)
  target_link_libraries(bench_studio_track_header PRIVATE velkor_studio_timeline benchmark::benchmark)
endif()
# ---- end of track header column ----
