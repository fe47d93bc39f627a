# Static libraries never complain about a call into a layer they may not use. So each layer is
# also linked on its own, as a shared library that must resolve every symbol in itself and the
# layers below it (-z defs): a call across the layering fails the build here.
#
# Only with GNU-style linkers on ELF, and not under the sanitizers, whose runtime a shared
# library leaves unresolved on purpose.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT KELVANORIX_SANITIZE AND NOT KELVANORIX_FUZZ)
    function(kelvanorix_layer_check layer)
        add_library(${layer}_check SHARED $<TARGET_OBJECTS:${layer}>)
        set_target_properties(${layer}_check PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-check)
        target_link_options(${layer}_check PRIVATE -Wl,-z,defs)
        set(below)
        foreach(allowed ${ARGN})
            list(APPEND below ${allowed}_check)
        endforeach()
        target_link_libraries(${layer}_check PRIVATE ${below} ${CMAKE_DL_LIBS})
    endfunction()

    kelvanorix_layer_check(kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_machines kelvanorix_platform)
    target_link_libraries(kelvanorix_machines_check PRIVATE PkgConfig::JACK PkgConfig::RTALSA)
    kelvanorix_layer_check(kelvanorix_formats kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_lv2 kelvanorix_machines kelvanorix_platform)
    target_link_libraries(kelvanorix_lv2_check PRIVATE PkgConfig::LILV)
    kelvanorix_layer_check(kelvanorix_analysis)
    kelvanorix_layer_check(kelvanorix_record kelvanorix_machines kelvanorix_lv2
                           kelvanorix_formats kelvanorix_analysis kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_workers kelvanorix_record kelvanorix_machines
                           kelvanorix_lv2 kelvanorix_formats kelvanorix_analysis
                           kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_outputs kelvanorix_record kelvanorix_machines
                           kelvanorix_lv2 kelvanorix_formats kelvanorix_analysis
                           kelvanorix_platform)
    target_link_libraries(kelvanorix_outputs_check PRIVATE PkgConfig::LIBZIP)
    kelvanorix_layer_check(kelvanorix_formatcheck kelvanorix_outputs kelvanorix_record
                           kelvanorix_machines kelvanorix_lv2 kelvanorix_formats
                           kelvanorix_analysis kelvanorix_platform)
    target_link_libraries(kelvanorix_formatcheck_check PRIVATE PkgConfig::LIBZIP)
    kelvanorix_layer_check(kelvanorix_catalogue kelvanorix_record kelvanorix_machines
                           kelvanorix_lv2 kelvanorix_formats kelvanorix_analysis
                           kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_dump kelvanorix_workers kelvanorix_outputs
                           kelvanorix_record kelvanorix_machines kelvanorix_lv2
                           kelvanorix_formats kelvanorix_analysis kelvanorix_platform)
    kelvanorix_layer_check(kelvanorix_check kelvanorix_dump kelvanorix_formatcheck
                           kelvanorix_workers kelvanorix_outputs kelvanorix_record kelvanorix_machines kelvanorix_lv2
                           kelvanorix_formats kelvanorix_analysis kelvanorix_platform)
    target_link_libraries(kelvanorix_check_check PRIVATE PkgConfig::LIBZIP)
    if(TARGET PkgConfig::CHECK_FLUIDSYNTH)
        target_link_libraries(kelvanorix_check_check PRIVATE PkgConfig::CHECK_FLUIDSYNTH)
    endif()
endif()
